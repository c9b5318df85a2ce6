// The hardware selection against the module emulator on a veth pair in
// network namespaces of their own: scan, identify, update, the applied
// selection with the emergency-stop test (the emulator's e-stop input
// pressed and released by the test), and the restore after a cancel.
#include "gui/hardware/hardwaredialog.h"

#include <chrono>
#include <thread>

#include "config/configfiles.h"
#include "config/parafile.h"
#include "driver/src/quorvdriver.h"
#include "gui/panels/guiparameters.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "tests/common/screenshot.h"
#include "tests/gui/machine/guitest.h"
#include "tests/net/nethelper.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <deque>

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
            if (d->IsExpectingPress()) {
                if (!pressSteps++)
                    qvtest::SaveScreenshot(d, "estop_test_press");
                m_module.SetInputs(0);
            } else {
                ++releaseSteps;
                m_module.SetInputs(kReleased);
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
    wxString StoredEntry(ParaFile& file, const char* key)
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
        for (const ModuleRow& r : d.Lists().detected)
            if (MacAddress(r.record.mac).ToString() == MacText(c.to)) {
                d.Select(d.GetDetectedList(), r.text);
                break;
            }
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

} // namespace
