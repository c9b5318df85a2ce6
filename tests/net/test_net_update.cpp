// Module firmware update end to end over the veth pair.
#include "driver/src/firmwareupdate.h"
#include "driver/src/networkbuffer.h"
#include "tests/common/testutil.h"
#include "tests/driver/drivertestutil.h"
#include "tests/driver/firmwarefiles.h"
#include "tests/net/nethelper.h"

namespace {

using namespace nettest;

// Runs one firmware update per test against a single emulated module. Prepare must come first: it
// starts emulator and driver, scans so that the module has a handle and description, and writes
// the image files. The tests then hand that description to a FirmwareUpdate and compare what the
// emulator recorded with the bytes kept in file.
class NetUpdate : public NetTest {
protected:
    void Prepare(bool accept)
    {
        StartEmulator(1, [&](int, emu::ModuleConfig& c) { c.acceptUpdate = accept; });
        StartDriver();
        handle = driver->ScanFirst();
        ASSERT_NE(handle, 0u);
        ASSERT_TRUE(driver->GetModuleInfo(handle, &desc, sizeof desc));
        auto ex = emulator->Module(0).Executed();
        // Counted before any update starts, so that a Nop sent on opening would show up later as
        // an excess over this number.
        scanNops = std::count_if(ex.begin(), ex.end(), [](auto& r) { return r.code == REC_NOP; });
        file = drvtest::FirmwareFile(7, 0x0BADF00D);
        path = dir / "resources" / "update" / "CncVantu V141.rom";
        qvtest::WriteFile(path, file);
        // A second image with other content and a lower version in its name; the proposal has to
        // be the V141 file although both are there.
        qvtest::WriteFile(dir / "resources" / "update" / "CncVantu V140.rom", drvtest::FirmwareFile(8));
    }

    qvtest::TempDir dir;
    uint32_t handle = 0;
    ModuleDescription desc;
    std::string file;
    std::filesystem::path path;
    long scanNops = 0; // one per pass of the broadcast scan
};

TEST_F(NetUpdate, ImageReachesTheModuleWhole)
{
    Prepare(true);
    FirmwareUpdate up(driver.get(), desc);
    wxString proposed = up.ProposeFile();
    EXPECT_EQ(proposed, wxString::FromUTF8(path.string()));
    // A fixed seed makes the update block predictable, so the test can rebuild it byte by byte.
    up.SetSeed(0x12345678);
    std::vector<int> addresses;
    ASSERT_TRUE(up.RunUpdate(proposed, [&](int a) { addresses.push_back(a); })) << up.GetMessage();

    auto& mod = emulator->Module(0);
    std::vector<uint8_t> image = mod.Image();
    ASSERT_EQ(image.size(), size_t(kFirmwareImageSize));
    // The image starts after the first 8 bytes of the file, which are not part of what the module
    // stores.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), reinterpret_cast<const uint8_t*>(file.data()) + 8));
    auto blocks = mod.UpdateBlocks();
    ASSERT_EQ(blocks.size(), 147u);
    EXPECT_EQ(blocks.rbegin()->first, 146 * 224);
    // 146 full blocks of 224 bytes make 32704; the remaining 96 complete the image of 32800 bytes.
    EXPECT_EQ(blocks.rbegin()->second, 96);
    EXPECT_EQ(addresses.size(), 147u);

    // the update block: seed, the file's word, then the seeded byte stream
    std::vector<uint8_t> key = mod.UpdateKey();
    ASSERT_EQ(key.size(), 128u);
    EXPECT_EQ(GetU32(key.data()), 0x12345678u);
    EXPECT_EQ(GetU32(key.data() + 4), 0x0BADF00Du);
    UpdateKeyStream stream(0x12345678);
    // The stream's first byte lands at offset 8, behind the two words, and 120 bytes follow from
    // it in order.
    for (int i = 8; i < 128; ++i)
        ASSERT_EQ(key[size_t(i)], stream.Next()) << i;

    // no Nop on opening in update mode; the module ends closed
    auto ex = mod.Executed();
    auto key0 = std::find_if(ex.begin(), ex.end(), [](auto& r) { return r.code == REC_UPDATE_KEY; });
    ASSERT_NE(key0, ex.end());
    EXPECT_EQ(std::count_if(ex.begin(), key0, [](auto& r) { return r.code == REC_NOP; }), scanNops);
    EXPECT_EQ(driver->GetModuleState(handle), STAT_DOWN);
    EXPECT_TRUE(drvtest::WaitFor([&] { return mod.Counters().endComs == 1; }));
}

TEST_F(NetUpdate, RejectedImageIsReportedAndTheModuleClosed)
{
    Prepare(false);
    FirmwareUpdate up(driver.get(), desc);
    EXPECT_FALSE(up.RunUpdate(wxString::FromUTF8(path.string())));
    EXPECT_EQ(up.GetMessage(), "Hardware module has rejected firmware file");
    EXPECT_EQ(driver->GetModuleState(handle), STAT_DOWN);
    // a file refused before anything is sent leaves the module alone
    EXPECT_EQ(driver->ScanFirst(), handle);
    std::string bad = file;
    // Byte 10 lies inside the image, so the checksum over it no longer matches.
    bad[10] ^= 0x40;
    qvtest::WriteFile(path, bad);
    // Read after the scan, whose own frames would otherwise be counted.
    uint64_t framesBefore = emulator->Module(0).Counters().framesIn;
    EXPECT_FALSE(up.RunUpdate(wxString::FromUTF8(path.string())));
    EXPECT_EQ(up.GetMessage(), "Not a valid firmware update file");
    EXPECT_EQ(driver->GetModuleState(handle), STAT_FREE);
    EXPECT_EQ(emulator->Module(0).Counters().framesIn, framesBefore);
}

} // namespace
