// The [ioMapping], [Logic] and [Modbus] sections of the parameter export
// and import files.
#include <gtest/gtest.h>

#include "config/configfiles.h"
#include "config/paths.h"
#include "io/iomapping.h"
#include "io/ioparasections.h"
#include "io/logicarray.h"
#include "io/modbus.h"
#include "machine/generalparams.h"
#include "machine/paraexport.h"
#include "tests/common/testutil.h"

namespace {

// Line ends come back as they stand in the file, since the checks further down compare the text
// with its \r\n.
std::string ConfigFile(const char* name)
{
    return qvtest::ReadFile(std::filesystem::path(Paths::GetParameterDir().ToStdString()) / name);
}

} // namespace

// Fills the shared Modbus table, logic array and mapping, exports them, empties them and imports
// the same file. The three objects outlive the test, so the last lines empty them again.
TEST(IoParaSections, ExportAndImportCarryTheThreeSections)
{
    qvtest::TempDir dir;
    OpenParameterFiles();
    RegisterIoParaSections();
    EXPECT_TRUE(IsParaSectionRegistered(PARA_IOMAPPING));
    EXPECT_TRUE(IsParaSectionRegistered(PARA_LOGIC));
    EXPECT_TRUE(IsParaSectionRegistered(PARA_MODBUS));

    Modbus& mb = GetModbus();
    mb.Clear();
    mb.AddRegister(4, "VFD", 0x20, "speed", 100, true, false);
    mb.SetBaudrate(38400);
    // The inverted operand and the trailing comment are part of the test data: the line must come
    // back from export and import character for character.
    GetLogicArray().LoadLines({"AND,#O3,#I1,!#N2 ; spindle interlock"});
    // Without modules the mapping keeps what it read as stored copies.
    IoMapping& map = GetIoMapping();
    map.ClearModules();
    qvtest::WriteFile(dir / "m.txt", "NumInputs=1\r\ninSignal_00=58\r\ninName_00=door\r\ninSigType_00=1\r\n"
                                     "inPin_00=12\r\ninInvert_00=1\r\nNumOutputs=0\r\n");
    {
        ParaFile f(ParaFile::FindReplace);
        ASSERT_TRUE(f.Open((dir / "m.txt").string()));
        map.ReadMapping(f);
    }

    const wxString path = (dir / "export.ini").string();
    ASSERT_TRUE(ExportParameters(path, PARA_IOMAPPING | PARA_LOGIC | PARA_MODBUS));
    const std::string text = qvtest::ReadFile(dir / "export.ini");
    // The section names are searched together with brackets and line end, so a key or value with
    // the same word can't match. The offsets also give the order of the sections.
    const size_t io = text.find("[ioMapping]\r\n"), logic = text.find("[Logic]\r\n"),
                 modbus = text.find("[Modbus]\r\n");
    ASSERT_NE(io, std::string::npos) << text;
    ASSERT_NE(logic, std::string::npos);
    ASSERT_NE(modbus, std::string::npos);
    EXPECT_LT(io, logic);
    EXPECT_LT(logic, modbus);
    EXPECT_NE(text.find("inPin_00=12\r\n", io), std::string::npos);
    EXPECT_EQ(text.find("moduleNum"), std::string::npos); // no module list without its bit
    EXPECT_NE(text.find("[Logic]\r\nAND,#O3,#I1,!#N2 ; spindle interlock\r\n"), std::string::npos);
    EXPECT_NE(text.find("Baudrate=38400\r\n", modbus), std::string::npos);

    // Emptying the objects first means that the values checked below can only come from the
    // imported file.
    mb.Clear();
    GetLogicArray().LoadLines({});
    map.ClearSignals();
    int imported = 0;
    ASSERT_TRUE(ImportParameterFile(path, PARA_IOMAPPING | PARA_LOGIC | PARA_MODBUS, imported, nullptr));
    // The result is a bit mask of the sections that were read, not a count.
    EXPECT_EQ(imported, PARA_IOMAPPING | PARA_LOGIC | PARA_MODBUS);
    EXPECT_TRUE(mb.HasRegister(4, 0x20, true));
    EXPECT_EQ(mb.GetBaudrate(), 38400);
    EXPECT_EQ(GetLogicArray().SaveLines(), std::vector<wxString>{"AND,#O3,#I1,!#N2 ; spindle interlock"});
    ASSERT_EQ(map.GetStoredInputs().size(), 1u);
    EXPECT_EQ(map.GetStoredInputs()[0].pin.GetPinNumber(), 12);
    ASSERT_NE(map.GetInputSignal(1), nullptr); // fixed signals are back

    // The import rewrote the three configuration files.
    EXPECT_EQ(ConfigFile("LogicArray.txt"), "AND,#O3,#I1,!#N2 ; spindle interlock\r\n");
    // The register number is written in decimal: 0x20 was added above, so the table holds 32.
    EXPECT_NE(ConfigFile("ModbusTable.txt").find("RegNum_00=32\r\n"), std::string::npos);
    EXPECT_NE(ConfigFile("MappingTable.txt").find("inSignal_00=58\r\n"), std::string::npos);

    mb.Clear();
    GetLogicArray().LoadLines({});
    map.ClearModules();
    map.InitSignals();
    CloseParameterFiles();
}
