// The rules of the two module lists of the hardware selection, without a
// window and without network: rows, placeholder, connect, disconnect, order,
// problem rows and "Demo mode".
#include "gui/hardware/hardwarelists.h"

#include "io/iomapping.h"
#include "machine/generalparams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

namespace {

const char* const kVantu = "CncVantu Vostrem-Electronics";
const char* const kKarvo2 = "NetKarvo2 Vostrem-Electronics";
const char* const kZilmo = "NetZilmo3 Vostrem-Electronics";
const char* const kFerrix = "NetFerrix1 Vostrem-Electronics";

ModuleRow Row(const char* product, uint8_t last, const char* sw = "Sw V1.40", int state = 0)
{
    ModuleRow r;
    strncpy(r.record.product, product, sizeof r.record.product - 1);
    strncpy(r.record.hardware, "Hw V1.10", sizeof r.record.hardware - 1);
    strncpy(r.record.software, sw, sizeof r.record.software - 1);
    const uint8_t mac[6] = {0x00, 0x1A, 0x51, 0x00, 0x00, last};
    memcpy(r.record.mac, mac, 6);
    r.record.handle = 0x51000000u | last;
    r.state = state;
    r.text = HardwareLists::ModuleText(r.record);
    return r;
}

struct FakeHost : HardwareListHost {
    std::vector<wxString> told;
    std::vector<wxString> asked;
    bool okAnswer = true;
    std::deque<std::pair<bool, wxString>> texts;
    void Tell(const wxString& m, const wxString& c) override { told.push_back(c + ": " + m); }
    bool AskOkCancel(const wxString& m, const wxString&) override
    {
        asked.push_back(m);
        return okAnswer;
    }
    bool AskText(const wxString& prompt, const wxString& preset, wxString& answer) override
    {
        asked.push_back(prompt + "|" + preset);
        if (texts.empty())
            return false;
        auto t = texts.front();
        texts.pop_front();
        answer = t.second;
        return t.first;
    }
};

class HardwareListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetGeneralParams().MachineType = 0;
        GetIoMapping().ClearModules();
    }
    void Scan(std::vector<ModuleRow> rows) { lists.SetScanResult(rows); }
    void ConnectDetected(const wxString& text)
    {
        for (size_t i = 0; i < lists.detected.size(); ++i)
            if (lists.detected[i].text == text)
                lists.SelectDetected(int(i));
        lists.Connect(host);
    }
    HardwareLists lists;
    FakeHost host;
};

TEST_F(HardwareListsTest, RowTextsAndProblemRows)
{
    ModuleRow r = Row(kVantu, 0x07);
    EXPECT_EQ(r.text, wxString("CncVantu Vostrem-Electronics #51000007"));
    EXPECT_EQ(HardwareLists::ConfiguredRow(r.record, -2).text,
              wxString("(problem: CncVantu Vostrem-Electronics #51000007)"));
    EXPECT_TRUE(HardwareLists::IsProblemRow(HardwareLists::ConfiguredRow(r.record, -1)));
    EXPECT_FALSE(HardwareLists::IsProblemRow(HardwareLists::ConfiguredRow(r.record, 1)));
}

TEST_F(HardwareListsTest, ScanListsFreshModulesCountsAllAndShowsThePlaceholder)
{
    EXPECT_EQ(lists.SetScanResult({}), 0);
    ASSERT_EQ(lists.detected.size(), 1u);
    EXPECT_FALSE(lists.detected[0].hasRecord);
    EXPECT_EQ(lists.detected[0].text, wxString("-- none found --"));
    lists.SelectDetected(0); // the placeholder cannot be selected
    EXPECT_EQ(lists.detectedSel, -1);

    // A module in use is counted but not listed again: by its address, even
    // when its alias changed the row text meanwhile.
    lists.connected.push_back(Row(kVantu, 1));
    ModuleRow renamed = Row(kVantu, 1);
    renamed.text = "CncVantu Mill";
    EXPECT_EQ(lists.SetScanResult({renamed}), 1);
    EXPECT_TRUE(lists.detected.empty());
    EXPECT_FALSE(lists.HasPlaceholder());

    // A configured module shown as a problem row is offered again.
    lists.connected[0] = HardwareLists::ConfiguredRow(Row(kVantu, 1).record, -2);
    EXPECT_EQ(lists.SetScanResult({Row(kVantu, 1), Row(kZilmo, 2)}), 2);
    EXPECT_EQ(lists.detected.size(), 2u);
    ConnectDetected(Row(kVantu, 1).text);
    ASSERT_EQ(lists.connected.size(), 1u);
    EXPECT_FALSE(HardwareLists::IsProblemRow(lists.connected[0]));
    EXPECT_TRUE(lists.valid);
}

// A module in use that answers a scan with a new identity (a firmware
// update, another module at the address): its connected row shows what it
// answered now, without a Disconnect and a second scan.
TEST_F(HardwareListsTest, AConnectedRowShowsTheIdentityTheModuleAnsweredLast)
{
    lists.connected.push_back(HardwareLists::ConfiguredRow(Row(kVantu, 1, "Sw V1.20").record, 1));
    EXPECT_EQ(lists.SetScanResult({Row(kVantu, 1, "Sw V1.42"), Row(kZilmo, 2)}), 2);
    ASSERT_EQ(lists.connected.size(), 1u);
    EXPECT_STREQ(lists.connected[0].record.software, "Sw V1.42");
    EXPECT_EQ(lists.connected[0].state, 1);
    EXPECT_FALSE(HardwareLists::IsProblemRow(lists.connected[0]));
    ASSERT_EQ(lists.detected.size(), 1u);
    EXPECT_EQ(lists.detected[0].text, Row(kZilmo, 2).text);
}

TEST_F(HardwareListsTest, ConnectRulesForPrimaryAndExtensionModules)
{
    Scan({Row(kZilmo, 2), Row(kVantu, 1), Row(kVantu, 3, "Sw V1.35"), Row("Blender 3000", 4)});
    // A handset module cannot be the primary module.
    ConnectDetected(Row(kZilmo, 2).text);
    EXPECT_TRUE(lists.connected.empty());
    ASSERT_EQ(host.told.size(), 1u);
    EXPECT_TRUE(host.told[0].StartsWith("Connect module: Please select an axis controller"));
    // Obsolete firmware and unknown kinds stay detected.
    ConnectDetected(Row(kVantu, 3, "Sw V1.35").text);
    EXPECT_TRUE(host.told.back().Contains("Required version: 1.40\nCurrent version: Sw V1.35"));
    ConnectDetected(Row("Blender 3000", 4).text);
    EXPECT_TRUE(lists.connected.empty());
    EXPECT_EQ(lists.detected.size(), 4u);

    ConnectDetected(Row(kVantu, 1).text);
    ASSERT_EQ(lists.connected.size(), 1u);
    EXPECT_TRUE(lists.valid);
    EXPECT_TRUE(lists.demoEnabled);
    EXPECT_FALSE(lists.demoChecked);
    EXPECT_EQ(lists.connectedSel, 0);
    EXPECT_EQ(lists.detectedSel, -1);
    ConnectDetected(Row(kZilmo, 2).text);
    ASSERT_EQ(lists.connected.size(), 2u);
    EXPECT_EQ(lists.connectedSel, 1);
    EXPECT_EQ(lists.detected.size(), 2u);
}

TEST_F(HardwareListsTest, SecondModuleOfTheSameProductAsksForAName)
{
    Scan({Row(kVantu, 1), Row(kVantu, 5), Row(kVantu, 6)});
    ConnectDetected(Row(kVantu, 1).text);
    host.texts.push_back({true, "Gantry"});
    ConnectDetected(Row(kVantu, 5).text);
    ASSERT_EQ(host.asked.size(), 1u);
    EXPECT_TRUE(host.asked[0].StartsWith("When connecting more than one module"));
    EXPECT_EQ(lists.connected[1].text, wxString("CncVantu Gantry"));
    // An empty answer stores no name.
    host.texts.push_back({true, ""});
    ConnectDetected(Row(kVantu, 6).text);
    EXPECT_EQ(lists.connected[2].text, Row(kVantu, 6).text);
}

TEST_F(HardwareListsTest, AxisControllerGoesToTheTopWhenEntryZeroIsAnExtension)
{
    // A configuration read in that order: handset first.
    lists.connected.push_back(Row(kZilmo, 2));
    lists.UpdateDemoMode();
    EXPECT_FALSE(lists.valid);
    Scan({Row(kKarvo2, 1)});
    ConnectDetected(Row(kKarvo2, 1).text);
    ASSERT_EQ(lists.connected.size(), 2u);
    EXPECT_EQ(lists.connected[0].text, Row(kKarvo2, 1).text);
    EXPECT_EQ(lists.connectedSel, 0);
    EXPECT_TRUE(host.asked.empty());
    EXPECT_TRUE(lists.valid);
}

TEST_F(HardwareListsTest, PinnedPrimaryAndMovesRecomputeTheValidity)
{
    lists.connected = {Row(kVantu, 1), Row(kZilmo, 2), Row(kFerrix, 3)};
    lists.UpdateDemoMode();
    struct Case {
        int sel;
        bool up, down;
    } cases[] = {{0, false, false}, {1, false, true}, {2, true, false}};
    for (const Case& c : cases) {
        lists.SelectConnected(c.sel);
        const HardwareButtons b = lists.Buttons();
        EXPECT_EQ(b.up, c.up) << c.sel;
        EXPECT_EQ(b.down, c.down) << c.sel;
        EXPECT_TRUE(b.disconnect);
        EXPECT_TRUE(b.rename);
    }
    // Repeated moves never displace the pinned primary module.
    lists.SelectConnected(2);
    for (int i = 0; i < 3; ++i)
        lists.MoveUp();
    EXPECT_EQ(lists.connected[0].text, Row(kVantu, 1).text);
    EXPECT_EQ(lists.connectedSel, 1);

    // Handset at the top (configuration read that way): moving the axis
    // controller up makes the configuration valid.
    lists.connected = {Row(kZilmo, 2), Row(kVantu, 1)};
    lists.UpdateDemoMode();
    EXPECT_FALSE(lists.valid);
    lists.SelectConnected(1);
    lists.MoveUp();
    EXPECT_TRUE(lists.valid);
    EXPECT_TRUE(lists.demoEnabled);
    EXPECT_FALSE(lists.demoChecked);
    // Two axis controllers: the primary may move down, which keeps it valid
    // and keeps the operator's "Demo mode" choice.
    lists.connected = {Row(kVantu, 1), Row(kKarvo2, 4)};
    lists.UpdateDemoMode();
    lists.demoChecked = true;
    lists.SelectConnected(0);
    lists.MoveDown();
    EXPECT_EQ(lists.connectedSel, 1);
    EXPECT_TRUE(lists.valid);
    EXPECT_TRUE(lists.demoChecked);
}

TEST_F(HardwareListsTest, DisconnectAsksForThePrimaryAndReplacesTheDetectedRow)
{
    lists.connected = {Row(kVantu, 1), Row(kZilmo, 2)};
    lists.UpdateDemoMode();
    Scan({}); // placeholder
    lists.SelectConnected(0);
    host.okAnswer = false;
    lists.Disconnect(host);
    EXPECT_EQ(lists.connected.size(), 2u);
    ASSERT_EQ(host.asked.size(), 1u);
    host.okAnswer = true;
    lists.Disconnect(host);
    ASSERT_EQ(lists.connected.size(), 1u);
    // The placeholder is gone before the module is added.
    ASSERT_EQ(lists.detected.size(), 1u);
    EXPECT_TRUE(lists.detected[0].hasRecord);
    EXPECT_EQ(lists.detectedSel, 0);
    EXPECT_FALSE(lists.valid);
    EXPECT_FALSE(lists.demoEnabled);
    EXPECT_TRUE(lists.demoChecked);

    // A module listed in both lists: its detected row is replaced, not doubled.
    lists.detected.push_back(Row(kFerrix, 9));
    lists.detected.push_back(Row(kZilmo, 2));
    lists.SelectConnected(0);
    lists.Disconnect(host);
    ASSERT_EQ(lists.detected.size(), 3u);
    EXPECT_EQ(lists.detectedSel, 2);
    EXPECT_EQ(lists.detected[2].text, Row(kZilmo, 2).text);
}

TEST_F(HardwareListsTest, ProblemRowsGoWhenAnAxisControllerIsConnected)
{
    lists.connected = {HardwareLists::ConfiguredRow(Row(kVantu, 1).record, -2),
                       HardwareLists::ConfiguredRow(Row(kZilmo, 2).record, -2)};
    lists.UpdateDemoMode();
    EXPECT_FALSE(lists.valid);
    Scan({Row(kKarvo2, 3)});
    ConnectDetected(Row(kKarvo2, 3).text);
    ASSERT_EQ(lists.connected.size(), 1u);
    EXPECT_EQ(lists.connectedSel, 0);
    EXPECT_TRUE(lists.valid);
}

TEST_F(HardwareListsTest, TestButtonOnlyForHandsetAndExtensionModules)
{
    Scan({Row(kVantu, 1), Row(kZilmo, 2), Row("NetZilmo4 Morlane", 3), Row(kFerrix, 4), Row(kKarvo2, 5)});
    const bool expected[] = {false, true, true, true, false};
    for (int i = 0; i < 5; ++i) {
        lists.SelectDetected(i);
        EXPECT_EQ(lists.Buttons().test, expected[i]) << i;
        EXPECT_TRUE(lists.Buttons().connect);
        EXPECT_FALSE(lists.Buttons().disconnect);
    }
}

TEST_F(HardwareListsTest, RenameStoresTheAliasAndRefreshesTheRow)
{
    Scan({Row(kVantu, 0x21)});
    lists.SelectDetected(0);
    host.texts.push_back({true, "Router"});
    lists.Rename(host);
    EXPECT_EQ(lists.detected[0].text, wxString("CncVantu Router"));
    // Clearing the name keeps the stored alias.
    host.texts.push_back({true, ""});
    lists.Rename(host);
    EXPECT_EQ(host.asked.back(), wxString("Enter name for module|Router"));
    EXPECT_EQ(lists.detected[0].text, wxString("CncVantu Router"));
    // Cancel changes nothing.
    lists.Rename(host);
    EXPECT_EQ(GetIoMapping().GetModuleName(lists.detected[0].record), wxString("Router"));
}

} // namespace
