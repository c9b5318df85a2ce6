/*
 * Takes a drawing from its file name to a written NC program, in two variants. Each parser lets a
 * DxfDrawingReader fill its own post-processor, closes what is still open with PPclose, settles
 * the options and calls WriteGCode; only after that succeeds does the stored file name gain ".nc".
 * Convert must come before DXF_Parser::RunImport, and Detect before SmartWOP_Parser::RunImport,
 * because they set the flags without which the import returns false.
 */
#include "cam/dxfparser.h"

#include <cmath>
#include <fstream>

#include "cam/dxfreader.h"
#include "config/formatting.h"
#include "config/logging.h"

std::string NarrowFileName(const wxString& name)
{
    const wxCharBuffer b = name.mb_str(*wxConvFileName);
    return b.data() ? std::string(b.data()) : std::string();
}

// --- DXF ------------------------------------------------------------------------

DXF_Parser::DXF_Parser(const wxString& name) : fileName(name) {}

bool DXF_Parser::ReadFile(const wxString& name)
{
    DxfDrawingReader reader(pp, false);
    // A drawing without model-space entities would give an empty program.
    const bool read = reader.ReadFile(NarrowFileName(name));
    // Taken over before the result is tested, so that the reason is there for the caller when
    // reading fails.
    refusal = reader.Refusal();
    if (!read || reader.ModelEntities() == 0)
        return false;
    pp.PPclose();
    LogMessage(LOG_IMPORT | 6, "DXF: Import finished");
    return true;
}

int DXF_Parser::Convert()
{
    converted = false;
    if (!ReadFile(fileName) || pp.HasNoLayers())
        return 0;
    converted = true;
    return 100;
}

bool DXF_Parser::RunImport(DxfImportDialogs& dialogs, CamRights& rights)
{
    if (converted) {
        bool setup = false;
        const bool allowed = rights.CheckRight(RightSetupDxfFilter, true);
        // Leaving here needs no DestroySettings, since the settings dialog is not built yet.
        if (!dialogs.ShowStart(fileName, static_cast<int>(pp.layers.size()), allowed, setup))
            return false;
        dialogs.CreateSettings(pp);
        if (!setup) {
            dialogs.ApplySavedSettings(pp);
        } else {
            DxfImportChoice c;
            if (dialogs.ShowSettings(pp, c)) {
                pp.offsetSelection = c.offsetSelection;
                pp.lineNumbers = c.lineNumbers;
                pp.materialTop = ParseDouble(c.materialTop);
                pp.safeZ = ParseDouble(c.safeZ);
                pp.constantVelocity = c.constantVelocity;
                pp.laserMode = c.laserMode;
                const double power = ParseDouble(c.laserPower);
                // Casting a NaN or a value beyond int is undefined, hence the bound of 2e9 just
                // below 2147483647. 80.7 becomes 80, and 3e9 becomes 0.
                pp.laserPower = std::isfinite(power) && std::fabs(power) < 2e9 ? static_cast<int>(power) : 0;
                if (c.tangentialKnife)
                    pp.SetTangentialKnife(true);
                if (c.saveParameters)
                    dialogs.SaveSettings();
            } else {
                // A cancelled dialog still passes DestroySettings below, and then nothing is
                // written. Another RunImport fails as well until Convert succeeds again.
                converted = false;
            }
        }
        dialogs.DestroySettings();
    }
    if (!converted)
        return false;
    if (!pp.WriteGCode(NarrowFileName(fileName), false, 0)) {
        refusal = pp.writeError;
        return false;
    }
    fileName += ".nc";
    return true;
}

// --- SmartWOP -------------------------------------------------------------------

SmartWOP_Parser::SmartWOP_Parser(const wxString& name) : fileName(name) {}

// The search goes line by line, and a file that cannot be opened counts as not containing the
// marker.
bool SmartWOP_Parser::FileContains(const wxString& name, const char* marker)
{
    std::ifstream in(NarrowFileName(name), std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line))
        if (line.find(marker) != std::string::npos)
            return true;
    return false;
}

int SmartWOP_Parser::Detect()
{
    singleToolMarker = multiToolMarker = false;
    if (!FileContains(fileName, "SMARTWOP"))
        return 0;
    // The longer marker contains the shorter one, so files of both kinds pass the first test and
    // only this one tells them apart.
    if (FileContains(fileName, "QUORVANE-SMARTWOP"))
        multiToolMarker = true;
    else
        singleToolMarker = true;
    return 1;
}

bool SmartWOP_Parser::ReadFile(const wxString& name)
{
    // The mode is set before reading, because the reader hands layers and entities to the
    // post-processor while it reads.
    if (singleToolMarker)
        pp.SetSmartWOPMode(true);
    if (multiToolMarker)
        pp.SetSmartWOPMultiTool(true);
    DxfDrawingReader reader(pp, true);
    if (!reader.ReadFile(NarrowFileName(name)))
        return false;
    // dxflib ends a LWPOLYLINE without an end of sequence: the last one is
    // still open here.
    pp.PPclose();
    LogMessage(LOG_IMPORT | 6, "DXF: Import finished");
    return true;
}

bool SmartWOP_Parser::RunImport()
{
    if (!singleToolMarker && !multiToolMarker)
        return false;
    // The order matters: CheckSmartWOP runs only on a drawing that was read and has layers.
    if (!ReadFile(fileName) || pp.HasNoLayers() || !pp.CheckSmartWOP())
        return false;
    pp.offsetSelection = 0;
    pp.lineNumbers = true;
    pp.constantVelocity = true;
    pp.laserMode = false;
    if (!pp.WriteGCode(NarrowFileName(fileName), false, 0))
        return false;
    fileName += ".nc";
    return true;
}
