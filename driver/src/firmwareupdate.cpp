/*
 * Checks a firmware file against a module's description and transfers it. RunUpdate is the whole
 * path: CheckFile loads the file into m_image, the module is opened in mode 1, SendKey sends a
 * 128-byte block, the image follows in pieces, and two status queries decide whether it was
 * accepted. SendKey and the transfer read m_image, so they need a successful CheckFile first. When
 * RunUpdate returns false, m_message holds the reason.
 */
#include "driver/src/firmwareupdate.h"

#include "config/encryptions.h"
#include "config/paths.h"
#include "driver/src/controllerframe.h"
#include "driver/src/quorvdriver.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

uint32_t FirmwareCrc32(uint32_t start, const uint8_t* bytes, size_t n) { return Crc32Update(start, bytes, n); }

wxString FirmwareVersionText(const wxString& path)
{
    // Only the file's own name: a folder with a capital V in its name must
    // not decide the version.
    wxString name = wxFileName(path, wxPATH_UNIX).GetFullName();
    // Searches from the end and keeps the extension: a name ending in V140.rom gives "140.rom",
    // the form CheckFile compares with. Without a V the text is empty and sorts before every
    // version.
    int v = name.Find('V', true);
    return v == wxNOT_FOUND ? wxString() : name.Mid(size_t(v) + 1);
}

FirmwareUpdate::FirmwareUpdate(QuorvDriver* driver, const ModuleDescription& module)
    : m_driver(driver), m_module(module), m_handle(module.handle), m_hasHandle(module.handle != 0),
      m_image(kFirmwareFileSize, 0)
{
}

static wxString Utf8Field(const char* field, size_t size)
{
    // A field that fills its whole array has no terminating zero, so the length is bounded by the
    // array size.
    return wxString::FromUTF8(field, strnlen(field, size));
}

wxString FirmwareUpdate::InfoText() const
{
    MacAddress6 mac;
    std::copy(m_module.mac, m_module.mac + 6, mac.begin());
    return wxString::Format("Name: %s\nHardware: %s\nSoftware: %s\nMAC No: %s",
                            Utf8Field(m_module.product, sizeof m_module.product),
                            Utf8Field(m_module.hardware, sizeof m_module.hardware),
                            Utf8Field(m_module.software, sizeof m_module.software), wxString(FormatMac(mac)));
}

wxString FirmwareUpdate::FileMask() const
{
    return Utf8Field(m_module.product, sizeof m_module.product).Left(12) + "*.rom";
}

wxString FirmwareUpdate::ProposeFile() const
{
    const wxString dir = Paths::GetUpdateDir();
    const wxString prefix = Utf8Field(m_module.product, sizeof m_module.product).Left(12);
    wxDir d(dir);
    if (!d.IsOpened())
        return wxString();
    // The product name comes from the module: compared as text, not used
    // as a wildcard pattern.
    wxString best, name;
    // Names are compared as text, so of two files that differ only in V135 and V140 the second
    // wins.
    for (bool more = d.GetFirst(&name, wxEmptyString, wxDIR_FILES); more; more = d.GetNext(&name)) {
        if (name.StartsWith(prefix) && name.EndsWith(".rom") && name > best)
            best = name;
    }
    // The name is appended directly, so the folder text has to end with a separator.
    return best.empty() ? wxString() : dir + best;
}

bool FirmwareUpdate::CheckFile(const wxString& path)
{
    const wxString hardware = Utf8Field(m_module.hardware, sizeof m_module.hardware);
    const wxString version = FirmwareVersionText(path);
    // Both are text comparisons. Hardware "Hw V1.20" with version "135.rom" is refused, since 3
    // sorts before 4 in the second digit.
    if (hardware.compare("Hw V1.10") >= 0 && version.compare("140.rom") < 0) {
        m_message = _("Hardware version V1.10 and higher needs at\nleast firmware version V1.40 to work properly.");
        return false;
    }
    if (hardware.StartsWith("Hw V1.00")) {
        // The part before the first space counts: "CncVantu V140.rom" gives "CncVantu" and is
        // refused on this hardware.
        wxString base = wxFileName(path, wxPATH_UNIX).GetName().BeforeFirst(' ');
        if ((base == "CncVantu" || base == "NetKarvo") && version == "140.rom") {
            m_message = _("Firmware version V1.40 is incompatible with\nhardware version V1.00. Please use V1.35 instead.");
            return false;
        }
    }
    wxFFile f;
    {
        wxLogNull quiet;
        if (!f.Open(path, "rb")) {
            m_message = _("File not found");
            return false;
        }
    }
    // Set ahead for the length, read and checksum tests below. It stays in place after a success
    // too, so only the return value tells the result.
    m_message = _("Not a valid firmware update file");
    if (f.Length() != kFirmwareFileSize)
        return false;
    if (f.Read(m_image.data(), kFirmwareFileSize) != size_t(kFirmwareFileSize))
        return false;
    // File layout: 4 bytes of checksum, 4 bytes that SendKey passes on, then 32800 image bytes.
    // The checksum covers the image alone.
    uint32_t stored = GetU32(m_image.data());
    return FirmwareCrc32(0, m_image.data() + 8, kFirmwareImageSize) == stored;
}

bool FirmwareUpdate::SendKey()
{
    uint32_t seed = m_seed;
    if (seed == 0) {
        std::random_device rd;
        seed = rd();
    }
    // Bytes 0 to 3 carry the seed, 4 to 7 come from the file, and the remaining 120 are the stream
    // started from that same seed.
    uint8_t block[128];
    PutU32(block, seed);
    memcpy(block + 4, m_image.data() + 4, 4);
    UpdateKeyStream stream(seed);
    for (int i = 8; i < 128; ++i)
        block[i] = stream.Next();
    if (!m_driver || !m_driver->StartUpdate(m_handle, block)) {
        m_message = _("Error setting encryption key");
        return false;
    }
    return true;
}

bool FirmwareUpdate::RunUpdate(const wxString& path, const std::function<void(int)>& progress)
{
    // The file is checked before the module is opened, so a refused file leaves the module
    // untouched.
    if (!CheckFile(path))
        return false;
    m_message = _("Communication problem or power lost");
    if (!m_driver || !m_hasHandle || !m_driver->OpenModule(m_handle, 1))
        return false;
    bool ok = SendKey();
    if (ok) {
        for (int address = 0; address < kFirmwareImageSize; address += kFirmwareBlock) {
            // 146 full blocks cover 32704 bytes, so the last block starts there and has 96.
            // Addresses count from the image start, 8 bytes into the file.
            int length = std::min(kFirmwareBlock, kFirmwareImageSize - address);
            if (!m_driver->WriteUpdateBlock(m_handle, address, length, m_image.data() + 8 + address)) {
                ok = false;
                break;
            }
            // Called after the block went out, with its start address; the last value is therefore
            // 32704, not the image size.
            if (progress)
                progress(address);
        }
    }
    if (ok) {
        m_driver->Sync(m_handle, true);
        // Both values start at 0, so a query that fills in nothing counts as a rejection.
        // Acceptance needs a level of at least 4095 and a reference number whose low 16 bits, read
        // as signed, lie between 32576 and 32767.
        int level = 0;
        int32_t refNum = 0;
        m_driver->GetBufferStatus(m_handle, &level, nullptr);
        m_driver->GetActualPosition(m_handle, nullptr, 0, &refNum);
        if (!(level >= 4095 && int16_t(refNum) > 32575)) {
            m_message = _("Hardware module has rejected firmware file");
            ok = false;
        }
    }
    // Reached on success and on failure alike once the module has been opened.
    m_driver->CloseModule(m_handle);
    if (ok)
        m_message.clear();
    return ok;
}
