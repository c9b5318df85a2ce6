// The hardware selection against the module emulator on a veth pair in
// network namespaces of their own: scan, identify, update, the applied
// selection with the emergency-stop test (the emulator's e-stop input
// pressed and released by the test), and the restore after a cancel.
#include "gui/hardware/hardwaredialog.h"

#include "gui/driver/VantuUpdate.h"

#include <chrono>
#include <thread>

#include "config/configfiles.h"
#include "config/parafile.h"
#include "driver/src/quorvdriver.h"
#include "gui/state/guiparameters.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "tests/common/screenshot.h"
#include "tests/gui/machine/guitest.h"
#include "tests/net/nethelper.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <deque>
#include <filesystem>

#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using gtest_machine::ModalScript;

namespace {

const char* const kVantu = "CncVantu Vostrem-Electronics";
const char* const kZilmo = "NetZilmo3 Vostrem-Electronics";
const uint32_t kReleased = 0x2; // e-stop contact closed: input bit 1 set

wxString MacText(int i) { return MacAddress(nettest::ToMac6(nettest::ModuleMac(i)).data()).ToString(); }

class TestHardwareDialog : public HardwareDialog {
public:
    TestHardwareDialog() : HardwareDialog(nullptr) {}
    std::vector<wxString> told;
    std::function<void()> duringTell;
    int updateResult = wxID_CANCEL;
    int updates = 0;
    int pauses = 0;
    std::function<void(EstopTestDialog&)> prepare;
    void RealNetworkProblem() { HardwareDialog::ShowNetworkProblem("No devices found.", "Network problem"); }

    void Select(wxListBox* list, const wxString& text)
    {
        const int row = list->FindString(text);
        ASSERT_NE(row, wxNOT_FOUND) << text;
        list->SetSelection(row);
        wxCommandEvent ev(wxEVT_LISTBOX, list->GetId());
        ev.SetInt(row);
        ev.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(ev);
    }
    // The detected row of emulated module i.
    void SelectModule(int i)
    {
        for (const ModuleRow& r : Lists().detected)
            if (MacAddress(r.record.mac).ToString() == MacText(i)) {
                Select(GetDetectedList(), r.text);
                return;
            }
        ADD_FAILURE() << "module " << i << " not detected";
    }
    void Click(void (HardwareDialog::*handler)(wxCommandEvent&))
    {
        wxCommandEvent ev(wxEVT_BUTTON);
        (this->*handler)(ev);
    }

protected:
    void Tell(const wxString& message, const wxString& caption) override
    {
        told.push_back(caption + ": " + message);
        if (duringTell)
            duringTell();
    }
    bool AskOkCancel(const wxString&, const wxString&) override { return true; }
    bool AskText(const wxString&, const wxString&, wxString&) override { return false; }
    void ShowNetworkProblem(const wxString& m, const wxString& c) override { Tell(m, c); }
    void PauseBetweenSteps() override { ++pauses; }
    int RunUpdate(ModuleDescription& record) override
    {
        ++updates;
        EXPECT_STREQ(record.product, kVantu);
        // The real update dialog opens; the script ends it as a finished
        // or a failed update.
        ModalScript script({[this] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && d != this)
                    d->EndModal(updateResult);
        }});
        return HardwareDialog::RunUpdate(record);
    }
    void PrepareEstopTest(EstopTestDialog& d) override
    {
        if (prepare)
            prepare(d);
    }
};

// The operator at the machine: presses the e-stop while the test asks for
// it and releases it when asked to, or cancels the test.
class EstopOperator {
public:
    EstopOperator(emu::EmulatedModule& module, bool cancel) : m_module(module), m_cancel(cancel)
    {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
        m_timer.Start(20);
    }
    int pressSteps = 0, releaseSteps = 0;
    // The input words of the pressed and the released button.
    uint32_t pressed = 0, released = kReleased;
    // Polls of one step after which the operator gives up (cancels).
    int patience = 1000000;

private:
    void Poll()
    {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* d = dynamic_cast<EstopTestDialog*>(w);
            if (!d || !d->IsModal())
                continue;
            if (m_cancel) {
                qvtest::SaveScreenshot(d, "estop_test_press");
                d->EndModal(wxID_CANCEL);
                return;
            }
            if ((d->IsExpectingPress() ? pressSteps : releaseSteps) > patience) {
                d->EndModal(wxID_CANCEL);
                return;
            }
            if (d->IsExpectingPress()) {
                if (!pressSteps++)
                    qvtest::SaveScreenshot(d, "estop_test_press");
                m_module.SetInputs(pressed);
            } else {
                ++releaseSteps;
                m_module.SetInputs(released);
            }
        }
    }
    emu::EmulatedModule& m_module;
    bool m_cancel;
    wxTimer m_timer;
};

class HardwareDialogNetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string skip, failure;
        if (!nettest::PrepareGlobalDriver(env, skip, failure)) {
            if (!failure.empty())
                FAIL() << failure;
            GTEST_SKIP() << skip;
        }
        gtest_machine::OpenConfiguration();
        GetIoMapping().ClearModules();
        GetGeneralParams().DemoMode = 1;
        GetGeneralParams().ControllerAdr.clear();
    }
    void TearDown() override
    {
        if (emulator) { // every record said to be sent went out
            EXPECT_EQ(GetQuorvDriver().LostSendBuffers(), 0);
        }
        GetIoMapping().ClearModules();
        gtest_machine::CloseConfiguration();
        if (emulator)
            emulator->Stop();
    }
    void StartEmulator(std::vector<std::string> products)
    {
        emu::ModuleEmulator::Options o;
        o.interface = env.moduleIf;
        o.netns = env.moduleNs;
        emulator = std::make_unique<emu::ModuleEmulator>(o);
        int i = 1;
        for (const std::string& p : products) {
            emu::ModuleConfig c;
            c.mac = nettest::ModuleMac(i++);
            c.product = p;
            c.software = "Sw V1.40";
            emulator->AddModule(c);
        }
        std::string error;
        ASSERT_TRUE(emulator->Start(&error)) << error;
        for (size_t k = 0; k < products.size(); ++k)
            emulator->Module(k).SetInputs(kReleased);
    }
    // The module list of a configuration that was applied before.
    void ConfigureModules(std::vector<int> modules)
    {
        GetIoMapping().ClearModules();
        for (int i : modules) {
            auto* e = new IoModule();
            e->address.FromString(MacText(i));
            GetIoMapping().AddModule(e);
        }
        GetIoMapping().CheckModulesOpen();
        GetGeneralParams().DemoMode = 2;
        GetGeneralParams().ControllerAdr = MacText(modules[0]);
        GetGeneralParams().Write(ParameterTableFile, true);
        MappingTableFile.Clear();
        GetIoMapping().WriteToFile(MappingTableFile, true);
        ParameterTableFile.Write();
    }
    wxString StoredEntry(ParaFile& file, const wxString& key)
    {
        wxString v;
        file.GetEntry(key, v);
        return v;
    }

    qvtest::TempDir dir;
    nettest::NetEnv env;
    std::unique_ptr<emu::ModuleEmulator> emulator;
};

TEST_F(HardwareDialogNetTest, ScanIdentifyAndUpdate)
{
    StartEmulator({kVantu, kZilmo});
    TestHardwareDialog d;
    EXPECT_EQ(d.GetStatusLine()->GetLabel(), wxString("2 modules found"));
    ASSERT_EQ(d.GetDetectedList()->GetCount(), 2u);
    EXPECT_TRUE(d.GetDemoBox()->GetValue());
    EXPECT_FALSE(d.GetDemoBox()->IsEnabled());
    EXPECT_FALSE(d.IsValid());
    const wxString vantuRow = d.Lists().detected[0].text;
    EXPECT_TRUE(vantuRow.StartsWith(kVantu));

    // Identify opens the free module, blinks it through the timer while the
    // box is up, and closes it again.
    d.Select(d.GetDetectedList(), vantuRow);
    EXPECT_TRUE(d.GetButton("Identify")->IsEnabled());
    EXPECT_FALSE(d.GetButton("Test")->IsEnabled());
    // Frames that reached the module, each counted once (a repeat of the
    // driver's is no new frame).
    auto distinctFrames = [&] {
        const emu::ModuleCounters c = emulator->Module(0).Counters();
        return c.framesIn - c.duplicates;
    };
    const uint64_t before = distinctFrames();
    d.duringTell = [&] {
        EXPECT_TRUE(d.IsIdentifyTimerRunning());
        wxTimer source;
        wxTimerEvent tick(source);
        for (int i = 0; i < 3; ++i)
            d.OnIdentifyTimer(tick);
    };
    d.Click(&HardwareDialog::OnIdentify);
    d.duringTell = nullptr;
    ASSERT_EQ(d.told.size(), 1u);
    EXPECT_TRUE(d.told[0].StartsWith("Identify Module: Name: CncVantu Vostrem-Electronics\nHardware: Hw V1.10\n"));
    EXPECT_TRUE(d.told[0].Contains("MAC No: " + MacText(1)));
    EXPECT_TRUE(d.told[0].EndsWith("Module can be identified by fast blinking."));
    EXPECT_FALSE(d.IsIdentifyTimerRunning());
    // The three blinks travel on the driver's and the emulator's threads:
    // they are waited for, not counted at once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (distinctFrames() < before + 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(distinctFrames(), before + 3);
    EXPECT_EQ(GetQuorvDriver().GetModuleState(d.Lists().detected[0].record.handle), 0);

    d.Select(d.GetDetectedList(), d.Lists().detected[1].text);
    EXPECT_TRUE(d.GetButton("Test")->IsEnabled());

    // The update dialog: a failed update keeps the lists, a finished one
    // scans again.
    d.Select(d.GetDetectedList(), vantuRow);
    const uint64_t scans = emulator->Module(0).Counters().scans;
    d.Click(&HardwareDialog::OnUpdate);
    EXPECT_EQ(emulator->Module(0).Counters().scans, scans);
    d.updateResult = 4;
    d.Click(&HardwareDialog::OnUpdate);
    EXPECT_EQ(d.updates, 2);
    EXPECT_GT(emulator->Module(0).Counters().scans, scans);
    qvtest::SaveScreenshot(&d, "hardware_dialog_scan");
}

// A module answers with a new identity (a new firmware): the connected
// list shows it after the next scan, and Identify on a free module what it
// answered last, without a Disconnect.
TEST_F(HardwareDialogNetTest, TheListsAndIdentifyShowTheIdentityAModuleAnsweredLast)
{
    StartEmulator({kVantu, kVantu});
    TestHardwareDialog d;
    ASSERT_EQ(d.Lists().detected.size(), 2u);
    d.Select(d.GetDetectedList(), d.Lists().detected[0].text);
    d.Click(&HardwareDialog::OnConnect);
    ASSERT_EQ(d.Lists().connected.size(), 1u);
    EXPECT_STREQ(d.Lists().connected[0].record.software, "Sw V1.40");
    emulator->Module(0).SetIdentity(kVantu, "Hw V1.10", "Sw V1.50");
    emulator->Module(1).SetIdentity(kVantu, "Hw V1.10", "Sw V1.51");
    d.Click(&HardwareDialog::OnScanNetwork);
    ASSERT_EQ(d.Lists().connected.size(), 1u);
    EXPECT_STREQ(d.Lists().connected[0].record.software, "Sw V1.50");
    ASSERT_EQ(d.Lists().detected.size(), 1u);
    d.Select(d.GetDetectedList(), d.Lists().detected[0].text);
    d.told.clear();
    d.Click(&HardwareDialog::OnIdentify);
    ASSERT_EQ(d.told.size(), 1u);
    EXPECT_TRUE(d.told[0].Contains("Software: Sw V1.51")) << d.told[0];
}

TEST_F(HardwareDialogNetTest, NothingFoundShowsThePlaceholderAndTheHint)
{
    // The driver keeps the modules it once found for the life of the
    // process (ctest runs each test in a process of its own).
    StartEmulator({});
    if (GetQuorvDriver().ScanFirst() != 0)
        GTEST_SKIP() << "the driver knows modules of an earlier test in this process";
    TestHardwareDialog d;
    EXPECT_EQ(d.GetDetectedList()->GetString(0), wxString("-- none found --"));
    EXPECT_FALSE(d.GetDetectedList()->IsEnabled());
    EXPECT_EQ(d.GetStatusLine()->GetLabel(), wxString("No hardware found,\nProgram will run in DEMO mode."));
    d.Click(&HardwareDialog::OnScanNetwork);
    ASSERT_EQ(d.told.size(), 1u);
    EXPECT_TRUE(d.told[0].StartsWith("Network problem: No devices found."));
    qvtest::SaveScreenshot(&d, "hardware_dialog_none_found");
    // The hint shows until the operator switches it off for good.
    int shown = 0;
    {
        ModalScript script({[&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* box = dynamic_cast<wxDialog*>(w); box && box->IsModal() && box != &d) {
                    ++shown;
                    box->EndModal(wxID_OK);
                }
        }});
        d.RealNetworkProblem();
    }
    EXPECT_EQ(shown, 1);
    guiParameters.SetDontAnoyFlag(HintNoModulesFound, true);
    d.RealNetworkProblem(); // returns at once, no box
    guiParameters.SetDontAnoyFlag(HintNoModulesFound, false);
}

TEST_F(HardwareDialogNetTest, SwitchedOffPrimaryIsAProblemRow)
{
    // The configured module (address 7) does not answer.
    StartEmulator({kVantu});
    auto* e = new IoModule();
    e->address.FromString(MacText(7));
    GetIoMapping().AddModule(e);
    TestHardwareDialog d;
    ASSERT_EQ(d.GetConnectedList()->GetCount(), 1u);
    EXPECT_TRUE(d.GetConnectedList()->GetString(0).StartsWith("(problem: unknown module #"));
    EXPECT_FALSE(d.IsValid());
    EXPECT_TRUE(d.GetDemoBox()->GetValue());
    EXPECT_FALSE(d.GetDemoBox()->IsEnabled());
}

TEST_F(HardwareDialogNetTest, FirstConfigurationRunsTheEstopTestAndWritesBothFiles)
{
    StartEmulator({kVantu, kZilmo});
    TestHardwareDialog d;
    d.Select(d.GetDetectedList(), d.Lists().detected[0].text);
    d.Click(&HardwareDialog::OnConnect);
    d.Select(d.GetDetectedList(), d.Lists().detected[0].text);
    d.Click(&HardwareDialog::OnConnect);
    ASSERT_EQ(d.GetConnectedList()->GetCount(), 2u);
    EXPECT_TRUE(d.IsValid());
    EXPECT_FALSE(d.GetDemoBox()->GetValue());
    EXPECT_TRUE(d.GetDemoBox()->IsEnabled());
    qvtest::SaveScreenshot(&d, "hardware_dialog_connected");

    EstopOperator op(emulator->Module(0), false);
    ModalScript script({[&] { d.EndModal(wxID_OK); }});
    EXPECT_TRUE(d.ShowAndApply());
    EXPECT_TRUE(d.ControllerChanged());
    EXPECT_GT(op.pressSteps, 0);
    EXPECT_GT(op.releaseSteps, 0);
    EXPECT_EQ(d.pauses, 1);
    EXPECT_EQ(d.NewProductCode(), int(PRODUCT_CNCVANTU));
    EXPECT_EQ(GetGeneralParams().DemoMode, 2);
    EXPECT_EQ(GetGeneralParams().ControllerAdr, MacText(1));
    ASSERT_EQ(GetIoMapping().GetModuleCount(), 2);
    EXPECT_TRUE(GetIoMapping().GetMainModule()->IsOpen());

    // Both files are on disk with the new configuration.
    ParaFile params(ParaFile::FindReplace), mapping(ParaFile::FindReplace);
    ASSERT_TRUE(params.Open(Paths::GetParameterDir() + "/ParameterTable.txt"));
    EXPECT_EQ(StoredEntry(params, "DemoMode"), wxString("2"));
    EXPECT_EQ(StoredEntry(params, "ControllerAdr"), MacText(1));
    ASSERT_TRUE(mapping.Open(Paths::GetParameterDir() + "/MappingTable.txt"));
    EXPECT_EQ(StoredEntry(mapping, "moduleNum"), wxString("2"));
}

TEST_F(HardwareDialogNetTest, CancelledEstopTestKeepsTheTestedConfiguration)
{
    StartEmulator({kVantu, "CncVantu Morlane"});
    ConfigureModules({1});
    TestHardwareDialog d;
    EXPECT_TRUE(d.ValidAtOpen());
    // Replace the primary controller by the other one.
    d.Select(d.GetConnectedList(), d.Lists().connected[0].text);
    d.Click(&HardwareDialog::OnDisconnect);
    d.Select(d.GetDetectedList(), d.Lists().detected[0].text.StartsWith("CncVantu Morlane")
                                      ? d.Lists().detected[0].text
                                      : d.Lists().detected[1].text);
    d.Click(&HardwareDialog::OnConnect);
    ASSERT_TRUE(d.IsValid());

    EstopOperator op(emulator->Module(1), true);
    ModalScript script({[&] { d.EndModal(wxID_OK); }});
    EXPECT_FALSE(d.ShowAndApply());
    // Neither memory nor disk hold the untested controller.
    EXPECT_EQ(GetGeneralParams().ControllerAdr, MacText(1));
    EXPECT_EQ(GetGeneralParams().DemoMode, 2);
    ParaFile params(ParaFile::FindReplace);
    ASSERT_TRUE(params.Open(Paths::GetParameterDir() + "/ParameterTable.txt"));
    EXPECT_EQ(StoredEntry(params, "ControllerAdr"), MacText(1));
    EXPECT_EQ(StoredEntry(params, "DemoMode"), wxString("2"));
    // The old module is back and open.
    ASSERT_EQ(GetIoMapping().GetModuleCount(), 1);
    EXPECT_EQ(GetIoMapping().GetMainModule()->address.ToString(), MacText(1));
    EXPECT_TRUE(GetIoMapping().GetMainModule()->IsOpen());
}

// B tested and configured; A and the I/O extension module E chosen instead,
// E stops answering before "Save": the new selection cannot be opened, and
// nothing of it stays behind, neither in memory nor on disk, so that no
// later retry or save puts the untested A to work; the next dialog starts
// from B, and A chosen there again is tested first.
TEST_F(HardwareDialogNetTest, ASelectionThatCannotBeOpenedLeavesTheTestedControllerInForce)
{
    StartEmulator({kVantu, "CncVantu Morlane", "NetFerrix1 Vostrem-Electronics"});
    ConfigureModules({1});
    {
        TestHardwareDialog d;
        ASSERT_TRUE(d.ValidAtOpen());
        d.Select(d.GetConnectedList(), d.Lists().connected[0].text);
        d.Click(&HardwareDialog::OnDisconnect);
        d.SelectModule(2);
        d.Click(&HardwareDialog::OnConnect);
        d.SelectModule(3);
        d.Click(&HardwareDialog::OnConnect);
        ASSERT_EQ(d.GetConnectedList()->GetCount(), 2u);
        ASSERT_TRUE(d.IsValid());
        emulator->Module(2).SetMute(true);
        d.prepare = [](EstopTestDialog&) { ADD_FAILURE() << "a test of a selection that is not open"; };
        ModalScript script({[&] { d.EndModal(wxID_OK); }});
        EXPECT_FALSE(d.ShowAndApply());
    }
    EXPECT_EQ(GetGeneralParams().ControllerAdr, MacText(1));
    EXPECT_EQ(GetGeneralParams().DemoMode & 2, 2);
    ASSERT_GE(GetIoMapping().GetModuleCount(), 1);
    EXPECT_EQ(GetIoMapping().GetMainModule()->address.ToString(), MacText(1)) << "the untested A would be retried";
    ParaFile params(ParaFile::FindReplace);
    ASSERT_TRUE(params.Open(Paths::GetParameterDir() + "/ParameterTable.txt"));
    EXPECT_EQ(StoredEntry(params, "ControllerAdr"), MacText(1));
    // A later save of the general settings writes what memory holds.
    GetGeneralParams().Write(ParameterTableFile, true);
    ParameterTableFile.Write();
    ASSERT_TRUE(params.Open(Paths::GetParameterDir() + "/ParameterTable.txt"));
    EXPECT_EQ(StoredEntry(params, "ControllerAdr"), MacText(1)) << "a later save of the settings";

    // E answers again; the dialog opened anew shows B, and A chosen again
    // is tested before it counts.
    emulator->Module(2).SetMute(false);
    TestHardwareDialog d;
    ASSERT_GE(d.Lists().connected.size(), 1u);
    EXPECT_EQ(MacAddress(d.Lists().connected[0].record.mac).ToString(), MacText(1));
    d.Select(d.GetConnectedList(), d.Lists().connected[0].text);
    d.Click(&HardwareDialog::OnDisconnect);
    d.SelectModule(2);
    d.Click(&HardwareDialog::OnConnect);
    ASSERT_TRUE(d.IsValid());
    int tests = 0;
    d.prepare = [&](EstopTestDialog&) { ++tests; };
    EstopOperator op(emulator->Module(1), true);
    ModalScript script({[&] { d.EndModal(wxID_OK); }});
    EXPECT_FALSE(d.ShowAndApply());
    EXPECT_EQ(tests, 1);
    EXPECT_EQ(GetGeneralParams().ControllerAdr, MacText(1));
}

TEST_F(HardwareDialogNetTest, SavingTheSamePrimaryNeedsNoTest)
{
    StartEmulator({kVantu});
    ConfigureModules({1});
    TestHardwareDialog d;
    d.prepare = [](EstopTestDialog&) { ADD_FAILURE() << "no test expected"; };
    ModalScript script({[&] { d.EndModal(wxID_OK); }});
    EXPECT_TRUE(d.ShowAndApply());
    EXPECT_FALSE(d.ControllerChanged());
    EXPECT_TRUE(d.told.empty());
}

TEST_F(HardwareDialogNetTest, DemoModeKeepsTheModulesOutOfTheMappingFile)
{
    StartEmulator({kVantu});
    ConfigureModules({1});
    TestHardwareDialog d;
    ModalScript script({[&] {
        d.GetDemoBox()->SetValue(true);
        d.EndModal(wxID_OK);
    }});
    EXPECT_TRUE(d.ShowAndApply());
    EXPECT_EQ(GetGeneralParams().DemoMode, 3);
    EXPECT_EQ(GetGeneralParams().ControllerAdr, MacText(1));
    ParaFile mapping(ParaFile::FindReplace);
    ASSERT_TRUE(mapping.Open(Paths::GetParameterDir() + "/MappingTable.txt"));
    wxString v;
    EXPECT_FALSE(mapping.GetEntry("moduleNum", v));
}

TEST_F(HardwareDialogNetTest, ChangingToAndFromTheLargeBoardWarns)
{
    StartEmulator({"NetKarvo2 Vostrem-Electronics", kVantu, "NetKarvo Vostrem-Electronics"});
    struct Case {
        int from, to;
        bool warned;
    } cases[] = {{1, 2, true}, {2, 1, true}, {2, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from * 10 + c.to);
        ConfigureModules({c.from});
        TestHardwareDialog d;
        d.Select(d.GetConnectedList(), d.Lists().connected[0].text);
        d.Click(&HardwareDialog::OnDisconnect);
        d.SelectModule(c.to);
        d.Click(&HardwareDialog::OnConnect);
        ASSERT_TRUE(d.IsValid());
        EstopOperator op(emulator->Module(size_t(c.to - 1)), false);
        ModalScript script({[&] { d.EndModal(wxID_OK); }});
        EXPECT_TRUE(d.ShowAndApply());
        const bool warned = !d.told.empty() && d.told.back().StartsWith("Hardware Type change: ");
        EXPECT_EQ(warned, c.warned);
    }
}

TEST_F(HardwareDialogNetTest, CancelWithoutAValidConfigurationSetsDemoMode)
{
    StartEmulator({kVantu});
    TestHardwareDialog d;
    ModalScript script({[&] { d.EndModal(wxID_CANCEL); }});
    GetGeneralParams().DemoMode = 0;
    GetGeneralParams().Write(ParameterTableFile, true);
    EXPECT_FALSE(d.ShowAndApply());
    EXPECT_EQ(GetGeneralParams().DemoMode & 1, 1);
    ParaFile params(ParaFile::FindReplace);
    ASSERT_TRUE(params.Open(Paths::GetParameterDir() + "/ParameterTable.txt"));
    EXPECT_EQ(StoredEntry(params, "DemoMode"), wxString("1"));
}

// A first connection gives the fixed signals the standard pins of the
// controller's kind, before the Safety Test, and writes them to the mapping
// file.
TEST_F(HardwareDialogNetTest, AFirstConnectionGivesTheFixedSignalsTheStandardPinsOfTheKind)
{
    StartEmulator({kVantu, "NetKarvo2 Vostrem-Electronics", "NetKarvo Vostrem-Electronics"});
    struct Case {
        int module;
        std::vector<std::pair<int, int>> inputs, outputs; // signal, pin
    } cases[] = {
        {1, {{1, 11}}, {}},
        {2, {{1, 20}, {30, 21}, {31, 22}, {32, 23}, {33, 24}, {34, 25}, {35, 26}}, {}},
        {3, {{1, 11}}, {{3, 1}, {8, 14}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        GetIoMapping().ClearModules();
        GetGeneralParams().DemoMode = 1;
        MappingTableFile.Clear();
        MappingTableFile.Write();
        TestHardwareDialog d;
        d.SelectModule(c.module);
        d.Click(&HardwareDialog::OnConnect);
        ASSERT_TRUE(d.IsValid());
        EstopOperator op(emulator->Module(size_t(c.module - 1)), false);
        op.patience = 200;
        ModalScript script({[&] { d.EndModal(wxID_OK); }});
        ASSERT_TRUE(d.ShowAndApply());
        IoMapping& io = GetIoMapping();
        ParaFile mapping(ParaFile::FindReplace);
        ASSERT_TRUE(mapping.Open(Paths::GetParameterDir() + "/MappingTable.txt"));
        EXPECT_EQ(StoredEntry(mapping, "NumInputs"), wxString::Format("%d", int(c.inputs.size())));
        for (size_t k = 0; k < c.inputs.size(); ++k) {
            const auto [signal, pin] = c.inputs[k];
            ASSERT_TRUE(io.IsInputAssigned(signal)) << signal;
            EXPECT_EQ(io.GetInputSignal(signal)->pin.GetPinNumber(), pin) << signal;
            EXPECT_EQ(io.GetInputSignal(signal)->invert, signal == 1) << signal;
            EXPECT_EQ(StoredEntry(mapping, wxString::Format("inSignal_%02d", int(k))),
                      wxString::Format("%d", signal));
            EXPECT_EQ(StoredEntry(mapping, wxString::Format("inPin_%02d", int(k))),
                      wxString::Format("%d", pin));
        }
        for (const auto& [signal, pin] : c.outputs) {
            ASSERT_TRUE(io.IsOutputAssigned(signal)) << signal;
            EXPECT_EQ(io.GetOutputSignal(signal)->pins[0].GetPinNumber(), pin) << signal;
        }
        EXPECT_FALSE(io.IsOutputAssigned(5)) << "no PWM output without a need";
    }
}

// The Safety Test watches the e-stop signal where the mapping has it (the
// safety logic reads the same signal), not a fixed pin of the module: here
// it lies on Lpt1 pin10 (input bit 0) while pin11 stays closed.
TEST_F(HardwareDialogNetTest, TheSafetyTestWatchesTheEstopSignalOfTheMapping)
{
    StartEmulator({kVantu, "CncVantu Morlane"});
    ConfigureModules({1});
    IoMapping& io = GetIoMapping();
    io.ReleaseInput(1);
    ASSERT_TRUE(io.AssignInputPin(1, 10, true, wxEmptyString));
    MappingTableFile.Clear();
    io.WriteToFile(MappingTableFile, true);
    TestHardwareDialog d;
    // The other controller (the test runs for a new primary).
    d.Select(d.GetConnectedList(), d.Lists().connected[0].text);
    d.Click(&HardwareDialog::OnDisconnect);
    d.SelectModule(2);
    d.Click(&HardwareDialog::OnConnect);
    ASSERT_TRUE(d.IsValid());
    EstopOperator op(emulator->Module(1), false);
    op.pressed = kReleased;       // pin11 closed throughout
    op.released = kReleased | 1u; // pin10 closed
    op.patience = 100;            // about 2 s a step
    ModalScript script({[&] { d.EndModal(wxID_OK); }});
    EXPECT_TRUE(d.ShowAndApply());
    EXPECT_LE(op.pressSteps, 100);
    ASSERT_TRUE(io.IsInputAssigned(1));
    EXPECT_EQ(io.GetInputSignal(1)->pin.GetPinNumber(), 10) << "the operator's mapping is kept";
}

// A module of a kind the program does not know is not connected, and the
// operator is told why.
TEST_F(HardwareDialogNetTest, ConnectingAModuleOfAnUnknownKindSaysWhy)
{
    StartEmulator({"CncVantu", "MicroVantu Vostrem-Electronics"});
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        TestHardwareDialog d;
        ASSERT_EQ(d.Lists().detected.size(), 2u);
        const ModuleRow row = d.Lists().detected[size_t(i)];
        d.Select(d.GetDetectedList(), row.text);
        d.Click(&HardwareDialog::OnConnect);
        EXPECT_EQ(d.GetConnectedList()->GetCount(), 0u);
        ASSERT_EQ(d.told.size(), 1u);
        EXPECT_TRUE(d.told[0].StartsWith("Connect module: This program does not know modules of the kind \"" +
                                         wxString::FromUTF8(row.record.product) + "\""))
            << d.told[0];
    }
}

// A new scan ends the selection of a detected module: "Rename" and the other
// buttons of a selected row are disabled again.
TEST_F(HardwareDialogNetTest, AScanLeavesNoButtonOfASelectionEnabled)
{
    StartEmulator({kVantu, kZilmo});
    TestHardwareDialog d;
    for (const char* label : {"Rename", "Identify", "Test", "Update", "Connect"})
        EXPECT_FALSE(d.GetButton(label)->IsEnabled()) << label;
    d.Select(d.GetDetectedList(), d.Lists().detected[1].text);
    EXPECT_TRUE(d.GetButton("Rename")->IsEnabled());
    EXPECT_TRUE(d.GetButton("Test")->IsEnabled());
    d.Click(&HardwareDialog::OnScanNetwork);
    EXPECT_EQ(d.GetDetectedList()->GetSelection(), wxNOT_FOUND);
    for (const char* label : {"Rename", "Identify", "Test", "Update", "Connect"})
        EXPECT_FALSE(d.GetButton(label)->IsEnabled()) << label;
}

// The emulator program as started by hand (README "Trying the program
// against the emulator"), in the module namespace of the test, with its
// standard input as the operator's hand at the e-stop button.
class EmulatorProgram {
public:
    EmulatorProgram(const std::string& interface, const std::string& netns)
    {
        const std::filesystem::path program =
            std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / "quorv_emulator";
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {program.string(), "--if", interface, "--netns", netns};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~EmulatorProgram()
    {
        Send("quit");
        if (m_in >= 0)
            close(m_in);
        if (m_pid > 0) {
            int status = 0;
            for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
                usleep(20000);
            if (waitpid(m_pid, &status, WNOHANG) == 0) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
        }
        if (m_out >= 0)
            close(m_out);
    }
    bool Running() const { return m_pid > 0; }
    void Send(const std::string& command)
    {
        const std::string line = command + "\n";
        if (m_in >= 0 && write(m_in, line.data(), line.size()) != ssize_t(line.size()))
            ADD_FAILURE() << "the emulator takes no command";
    }
    // The next line of its output ("" after `ms` milliseconds without one).
    std::string ReadLine(int ms)
    {
        std::string line;
        char c = 0;
        pollfd fd{m_out, POLLIN, 0};
        while (poll(&fd, 1, ms) > 0 && read(m_out, &c, 1) == 1) {
            if (c == '\n')
                return line;
            line += c;
        }
        return line;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
};

// Started as by hand, the emulator is a controller the program connects,
// and its e-stop button is pressed and released by commands while the
// Safety Test watches it.
TEST_F(HardwareDialogNetTest, TheEmulatorProgramIsAControllerWithAnEstopToSwitch)
{
    EmulatorProgram program(env.moduleIf, env.moduleNs);
    ASSERT_TRUE(program.Running());
    const std::string banner = program.ReadLine(5000);
    ASSERT_TRUE(banner.find("CncVantu Morlane") != std::string::npos) << banner;
    TestHardwareDialog d;
    ASSERT_FALSE(d.Lists().detected.empty());
    ASSERT_TRUE(d.Lists().detected[0].hasRecord);
    d.Select(d.GetDetectedList(), d.Lists().detected[0].text);
    d.Click(&HardwareDialog::OnConnect);
    EXPECT_TRUE(d.told.empty()) << d.told[0];
    ASSERT_TRUE(d.IsValid()) << "the program refuses the emulator's identity";

    int pressSent = 0, releaseSent = 0;
    wxTimer hand;
    hand.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* t = dynamic_cast<EstopTestDialog*>(w); t && t->IsModal()) {
                const bool press = t->IsExpectingPress();
                if ((press ? pressSent : releaseSent) == 0)
                    program.Send(press ? "press" : "release");
                ++(press ? pressSent : releaseSent);
            }
    });
    hand.Start(20);
    ModalScript script({[&] { d.EndModal(wxID_OK); }});
    EXPECT_TRUE(d.ShowAndApply());
    hand.Stop();
    EXPECT_GT(pressSent, 0);
    EXPECT_GT(releaseSent, 0);
    EXPECT_EQ(program.ReadLine(1000), "inputs 0x00000000");
    EXPECT_EQ(program.ReadLine(1000), "inputs 0x00000002");
    EXPECT_EQ(GetIoMapping().GetInputSignal(1)->pin.GetPinNumber(), 11);
}

// "Update" in the running hardware selection, then "..." in the update
// dialog through its button handler, twice: each time the file chooser
// opens as the update dialog's own (its child, transient for it, so that a
// window manager stacks it above the update dialog and not above the
// hardware selection that is kept on top), closing it leaves the update
// dialog open, and no chooser stays behind when the update dialog ends.
TEST_F(HardwareDialogNetTest, TheUpdateDialogsBrowseButtonOpensTheFileChooser)
{
    StartEmulator({kVantu});
    struct Selection : public HardwareDialog {
        Selection() : HardwareDialog(nullptr) {}
        std::vector<wxString> told;
        void Tell(const wxString& message, const wxString& caption) override { told.push_back(caption + ": " + message); }
    } d;
    ASSERT_FALSE(d.Lists().detected.empty());
    d.GetDetectedList()->SetSelection(0);
    wxCommandEvent select(wxEVT_LISTBOX, d.GetDetectedList()->GetId());
    select.SetInt(0);
    d.OnDetectedSelected(select);
    int choosers = 0, clicks = 0, updates = 0;
    bool pending = false, keptOpen = true, sameChooser = true;
    wxFileDialog* firstChooser = nullptr;
    // The file choosers that exist, less those on their way out with a
    // window they belong to.
    const auto choosersLeft = [] {
        const auto leaving = [](wxWindow* w) {
            for (; w; w = w->GetParent())
                if (w->IsBeingDeleted() || wxPendingDelete.Member(w))
                    return true;
            return false;
        };
        int n = 0;
        for (wxWindow* w : wxTopLevelWindows)
            n += dynamic_cast<wxFileDialog*>(w) && !leaving(w);
        return n;
    };
    const int choosersBefore = choosersLeft();
    int choosersAfter = -1;
    wxTimer hand;
    hand.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        VantuUpdate* update = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* u = dynamic_cast<VantuUpdate*>(w); u && u->IsModal())
                update = u;
        if (!update)
            return;
        if (wxFileDialog* chooser = update->GetFileDialog(); chooser && chooser->IsModal()) {
            if (choosers++ == 0)
                qvtest::SaveScreenshot(update, "update_dialog_file_chooser");
            EXPECT_EQ(chooser->GetParent(), update);
            EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser->GetHandle())),
                      GTK_WINDOW(update->GetHandle()));
            EXPECT_EQ(chooser->GetMessage(), "Select firmware file");
            // the module's mask: its product name's first 12 characters
            EXPECT_EQ(chooser->GetWildcard(), update->GetFileMask());
            EXPECT_NE(chooser->GetWildcard(), "*.rom");
            EXPECT_TRUE(chooser->HasFlag(wxFD_OPEN));
            EXPECT_TRUE(chooser->HasFlag(wxFD_FILE_MUST_EXIST));
            sameChooser = sameChooser && (firstChooser == nullptr || firstChooser == chooser);
            firstChooser = chooser;
            wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
            cancel.SetEventObject(chooser);
            chooser->HandleWindowEvent(cancel);
            return;
        }
        if (pending)
            return;
        if (clicks == 2) {
            update->EndModal(wxID_CANCEL);
            return;
        }
        pending = true;
        update->CallAfter([&, update] {
            wxButton* browse = update->GetBrowseButton();
            wxCommandEvent click(wxEVT_BUTTON, browse->GetId());
            click.SetEventObject(browse);
            browse->GetEventHandler()->ProcessEvent(click);
            keptOpen = keptOpen && update->IsModal();
            ++clicks;
            pending = false;
        });
    });
    hand.Start(20);
    ModalScript watchdog({});
    d.CallAfter([&] {
        ++updates;
        wxCommandEvent click(wxEVT_BUTTON);
        d.OnUpdate(click);
        choosersAfter = choosersLeft();
        d.EndModal(wxID_CANCEL);
    });
    d.ShowModal();
    hand.Stop();
    EXPECT_FALSE(watchdog.TimedOut());
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(choosers, 2);
    // one chooser for both uses, gone with its dialog
    EXPECT_TRUE(sameChooser);
    EXPECT_EQ(choosersAfter, choosersBefore);
    EXPECT_TRUE(keptOpen);
    EXPECT_TRUE(d.told.empty()) << d.told[0];
}

} // namespace
