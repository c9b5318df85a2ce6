// Firmware file checks and the update folder (no network).
#include "driver/src/firmwareupdate.h"
#include "tests/common/testutil.h"
#include "tests/driver/firmwarefiles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using drvtest::FirmwareFile;

ModuleDescription Module(const char* hw, const char* product = "CncVantu", uint32_t handle = 0x44332211)
{
    ModuleDescription d;
    // The default handle matches the address below: its last four bytes 11 22 33 44, lowest first,
    // give 0x44332211.
    d.handle = handle;
    strncpy(d.hardware, hw, sizeof d.hardware - 1);
    strncpy(d.software, "Sw V1.35", sizeof d.software - 1);
    strncpy(d.product, product, sizeof d.product - 1);
    uint8_t mac[6] = {0x00, 0x1A, 0x11, 0x22, 0x33, 0x44};
    memcpy(d.mac, mac, 6);
    return d;
}

// The messages are compared as a whole, so the line break and the version numbers are part of what
// is expected.
const wxString kNewHw = "Hardware version V1.10 and higher needs at\nleast firmware version V1.40 to work properly.";
const wxString kOldHw = "Firmware version V1.40 is incompatible with\nhardware version V1.00. Please use V1.35 instead.";
const wxString kInvalid = "Not a valid firmware update file";

TEST(FirmwareUpdate, Crc32IsTheStandardOne)
{
    const char* s = "123456789";
    // 0xCBF43926 is the well-known check value of the usual CRC-32 for the text "123456789".
    EXPECT_EQ(FirmwareCrc32(0, reinterpret_cast<const uint8_t*>(s), 9), 0xCBF43926u);
}

TEST(FirmwareUpdate, CheckFileRules)
{
    qvtest::TempDir dir;
    struct Case {
        const char* hardware;
        const char* file;
        std::string bytes;
        bool ok;
        wxString message;
    };
    std::string good = FirmwareFile();
    std::string badCrc = good;
    // One flipped bit leaves the length unchanged, so only the checksum can reject this file.
    badCrc[100] ^= 1;
    // Hardware from V1.10 on needs at least V1.40 whatever the file is called, so "Other V139.rom"
    // is refused. On V1.00 the limit goes by the name: V140 is refused for CncVantu and NetKarvo
    // but accepted for "Special". The last three rows have a suitable name and version, so only
    // their content can fail.
    const Case cases[] = {
        {"Hw V1.10", "CncVantu V135.rom", good, false, kNewHw},
        {"Hw V1.10", "CncVantu V140.rom", good, true, ""},
        {"Hw V1.10", "CncVantu V141.rom", good, true, ""},
        {"Hw V1.20", "Other V139.rom", good, false, kNewHw},
        {"Hw V1.00", "CncVantu V140.rom", good, false, kOldHw},
        {"Hw V1.00", "NetKarvo V140.rom", good, false, kOldHw},
        {"Hw V1.00", "CncVantu V135.rom", good, true, ""},
        {"Hw V1.00", "Special V140.rom", good, true, ""},
        {"Hw V1.00", "CncVantu V135.rom", good.substr(0, 32807), false, kInvalid},
        {"Hw V1.00", "CncVantu V135.rom", good + "x", false, kInvalid},
        {"Hw V1.00", "CncVantu V135.rom", badCrc, false, kInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.hardware) + " " + c.file);
        auto path = dir / c.file;
        qvtest::WriteFile(path, c.bytes);
        // Checking a file needs no driver, so the first argument may be null here.
        FirmwareUpdate up(nullptr, Module(c.hardware));
        EXPECT_EQ(up.CheckFile(wxString::FromUTF8(path.string())), c.ok);
        if (!c.ok) {
            EXPECT_EQ(up.GetMessage(), c.message);
        }
        std::filesystem::remove(path);
    }
    FirmwareUpdate up(nullptr, Module("Hw V1.00"));
    EXPECT_FALSE(up.CheckFile(wxString::FromUTF8((dir / "missing V135.rom").string())));
    EXPECT_EQ(up.GetMessage(), "File not found");
}

TEST(FirmwareUpdate, VersionComesFromTheFileNameNotTheFolders)
{
    qvtest::TempDir dir;
    // The version text starts after the "V" of the file name and keeps the extension; the "V" of
    // the folder "Vault" must not be found first.
    EXPECT_EQ(FirmwareVersionText("/a/Vault/CncVantu V140.rom"), "140.rom");
    EXPECT_EQ(FirmwareVersionText("/a/UpdatesV9/cnc-firmware.rom"), "");
    // No version in the name: the folder's "V9" must not make it pass.
    auto path = dir / "UpdatesV9" / "cnc-firmware.rom";
    qvtest::WriteFile(path, FirmwareFile());
    FirmwareUpdate up(nullptr, Module("Hw V1.10"));
    // The content is valid, so the missing version alone causes the refusal: a name without one
    // counts as too old for this hardware.
    EXPECT_FALSE(up.CheckFile(wxString::FromUTF8(path.string())));
    EXPECT_EQ(up.GetMessage(), kNewHw);
}

TEST(FirmwareUpdate, UpdateFolderInfoAndButton)
{
    qvtest::TempDir dir;
    auto update = dir / "resources" / "update";
    for (const char* name : {"CncVantu V135.rom", "CncVantu V141.rom", "CncVantu V140.rom", "Other V150.rom",
                             "CncVantu V199.txt"})
        qvtest::WriteFile(update / name, FirmwareFile());
    FirmwareUpdate up(nullptr, Module("Hw V1.10"));
    EXPECT_EQ(up.FileMask(), "CncVantu*.rom");
    // The highest version among the files that match the mask is proposed. V150 has another
    // product name and V199 another extension, so V141 wins over V140 and V135.
    EXPECT_EQ(up.ProposeFile(), wxString::FromUTF8((update / "CncVantu V141.rom").string()));
    EXPECT_EQ(up.InfoText(), "Name: CncVantu\nHardware: Hw V1.10\nSoftware: Sw V1.35\nMAC No: 00:1A:11:22:33:44");
    EXPECT_TRUE(up.CanUpdate(true));
    EXPECT_FALSE(up.CanUpdate(false));

    FirmwareUpdate noHandle(nullptr, Module("Hw V1.10", "CncVantu", 0));
    EXPECT_FALSE(noHandle.CanUpdate(true));
    // With handle 0 there is no module to talk to, so the update fails even though the file itself
    // is suitable.
    EXPECT_FALSE(noHandle.RunUpdate(wxString::FromUTF8((update / "CncVantu V141.rom").string())));
    EXPECT_EQ(noHandle.GetMessage(), "Communication problem or power lost");

    FirmwareUpdate longName(nullptr, Module("Hw V1.10", "ABCDEFGHIJKLMNOP"));
    // The mask uses at most the first 12 characters of the product name. No file in the folder
    // matches it, so the proposal is empty.
    EXPECT_EQ(longName.FileMask(), "ABCDEFGHIJKL*.rom");
    EXPECT_EQ(longName.ProposeFile(), "");
}

} // namespace
