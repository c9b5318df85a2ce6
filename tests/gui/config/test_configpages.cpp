// The configuration dialog's pages "Input/Output" .. "Maintenance", its
// close box and Save, driven through their handlers: the close box's one
// question, the handwheel sliders, the hot-key speed pair, the jog lists of
// a stored set turned ascending with every index following, the "Special"
// page's enabling by machine type, the variable list with its
// descriptions, the maintenance boxes, and a Save of every shipped set that
// changes nothing the user did not touch; screenshots of the pages for a
// mill, a plasma cutter and a foam cutter.
#include "config/configfiles.h"
#include "config/language.h"
#include "config/logging.h"
#include "config/paths.h"
#include "gui/machine/parafiledialog.h"
#include "tests/common/screenshot.h"
#include "tests/gui/config/configpagesfixture.h"
#include "tests/gui/mainframe/firststartchoices.h"

#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using qvtest::ConfigPagesTest;
using qvtest::PagesDialog;

namespace {

fs::path ParamDir() { return fs::path(Paths::GetParameterDir().utf8_string()); }

// "key=value" lines of a parameter file, by key (sections and comments left out).
std::map<std::string, std::string> Keys(const fs::path& file)
{
    std::map<std::string, std::string> keys;
    std::ifstream in(file);
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[')
            section = line;
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            keys[section + line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// Imports a shipped set as the first start's choice of a set does.
bool ImportSet(const char* set)
{
    struct Importer : ParaFileDialog {
        explicit Importer(wxString p) : ParaFileDialog(nullptr), path(std::move(p)) {}
        wxString ChooseDefaultsFile() override { return path; }
        int Ask(const wxString&, const wxString&, long) override { return wxID_NO; }
        wxString path;
    } importer(wxString::FromUTF8((qvtest::ShippedSets() / set).string()));
    return importer.ImportDefaults();
}

void Slide(PagesDialog& d, const char* name, int position)
{
    auto* s = d.Get<wxSlider>(name);
    s->SetValue(position);
    d.Click(s, wxEVT_SLIDER, position);
}

} // namespace

TEST_F(ConfigPagesTest, CloseBoxAsksOnceAndClosesOnYes)
{
    struct Case {
        const char* name;
        std::deque<int> answers;
        bool stillShown;
    } cases[] = {{"yes, then a second answer no", {wxYES, wxNO}, false}, {"no", {wxNO}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PagesDialog d;
        d.Show();
        d.Type("ID_TEXTCTRL20", "12.5");
        d.answers = c.answers;
        d.Close();
        EXPECT_EQ(d.messages.size(), 1u);
        EXPECT_EQ(d.IsShown(), c.stillShown);
        if (c.stillShown) {
            // The edit is still there, and the dialog still asks.
            EXPECT_EQ(d.Get<wxTextCtrl>("ID_TEXTCTRL20")->GetValue(), "12.5");
            d.answers = {wxYES};
            d.Close();
            EXPECT_EQ(d.messages.size(), 2u);
            EXPECT_FALSE(d.IsShown());
        }
    }
}

TEST_F(ConfigPagesTest, SlidersShowTheirStepsAndStoreThem)
{
    GetMachineParams().WheelAccFactor = 37;
    GetMachineParams().WheelFilterTime = 250;
    PagesDialog d;
    auto* acc = d.Get<wxSlider>("ID_SLIDER2");
    EXPECT_EQ(acc->GetValue(), 7);
    EXPECT_EQ(d.Get<wxStaticText>("ID_STATICTEXT144")->GetLabel(), "35 %");
    EXPECT_EQ(d.Get<wxSlider>("ID_SLIDER1")->GetValue(), 25);
    EXPECT_EQ(d.Get<wxStaticText>("ID_STATICTEXT146")->GetLabel(), "250 ms");
    // The least reduction is 5 %: no position stops the handwheel.
    Slide(d, "ID_SLIDER2", 0);
    EXPECT_EQ(acc->GetValue(), 1);
    Slide(d, "ID_SLIDER2", acc->GetValue());
    EXPECT_EQ(d.Get<wxStaticText>("ID_STATICTEXT144")->GetLabel(), "5 %");
    Slide(d, "ID_SLIDER1", 7);
    EXPECT_EQ(d.Get<wxStaticText>("ID_STATICTEXT146")->GetLabel(), "70 ms");
    ASSERT_TRUE(d.ApplyChanges());
    EXPECT_DOUBLE_EQ(GetMachineParams().WheelAccFactor, 5);
    EXPECT_EQ(GetMachineParams().WheelFilterTime, 70);
}

TEST_F(ConfigPagesTest, FastHotkeySpeedNeverBelowTheSlowOne)
{
    MachineParams& mp = GetMachineParams();
    mp.JogSpeed[2] = 3000;
    mp.JogRapid = true; // 100, 1000, 3000, rapid
    mp.JogFastLin = 2;
    mp.JogSlowLin = 1;
    mp.JogFastRot = 0;
    mp.JogSlowRot = 3; // a pair turned round in the file
    PagesDialog d;
    // A delete couples the pairs: the rotary pair of the file comes right.
    d.GetJogSpeedList()->SetSelection(1);
    wxCommandEvent ev;
    d.OnDeleteJogSpeed(ev); // 100, 3000, rapid; the linear pair 2 and 1
    EXPECT_GE(d.Get<wxChoice>("ID_CHOICE10")->GetSelection(), d.Get<wxChoice>("ID_CHOICE11")->GetSelection());
    auto* fast = d.Get<wxChoice>("ID_CHOICE5");
    auto* slow = d.Get<wxChoice>("ID_CHOICE9");
    ASSERT_EQ(fast->GetCount(), 3u);
    EXPECT_EQ(fast->GetString(2), "rapid");
    d.Choose(fast, 0); // fast below slow: slow follows
    EXPECT_EQ(slow->GetSelection(), 0);
    EXPECT_TRUE(d.IsModified());
    d.Choose(slow, 2); // slow above fast: fast follows
    EXPECT_EQ(fast->GetSelection(), 2);
    ASSERT_TRUE(d.ApplyChanges());
    EXPECT_GE(mp.JogFastRot, mp.JogSlowRot);
    EXPECT_GE(mp.JogFastLin, mp.JogSlowLin);
}

TEST_F(ConfigPagesTest, SaveKeepsWhatTheJogListsMean)
{
    // A set stored the old way round: descending, the indices into it.
    MachineParams& mp = GetMachineParams();
    const double speeds[5] = {3000, 1000, 300, 60, 0};
    const double steps[5] = {10, 1, 0.1, 0.01, 0};
    std::copy(speeds, speeds + 5, mp.JogSpeed);
    std::copy(steps, steps + 5, mp.JogStep);
    mp.JogRapid = true;
    mp.JogFastLin = 0;
    mp.JogSlowLin = 2;
    mp.JogFastRot = 4; // rapid
    mp.JogSlowRot = 3;
    mp.WheelLinSpeed1 = 1;
    mp.WheelLinStep1 = 0;
    mp.WheelLinStep2 = 3;
    {
        PagesDialog d;
        EXPECT_EQ(d.Get<wxChoice>("ID_CHOICE5")->GetStringSelection(), "3000.0 mm/min");
        EXPECT_EQ(d.Get<wxChoice>("ID_CHOICE9")->GetStringSelection(), "300.0 mm/min");
        EXPECT_EQ(d.Get<wxChoice>("ID_CHOICE10")->GetStringSelection(), "rapid");
        EXPECT_EQ(d.Get<wxChoice>("ID_CHOICE11")->GetStringSelection(), wxString::FromUTF8("60.0 °/min"));
        EXPECT_EQ(d.Get<wxComboBox>("ID_COMBOBOX1")->GetStringSelection(), "1000.0 mm/min");
        EXPECT_EQ(d.Get<wxComboBox>("ID_COMBOBOX2")->GetStringSelection(), "10.0 mm");
        EXPECT_EQ(d.GetJogSpeedList()->GetString(0), "60.0 mm/min");
        ASSERT_TRUE(d.ApplyChanges());
    }
    EXPECT_DOUBLE_EQ(mp.JogSpeed[0], 60);
    EXPECT_DOUBLE_EQ(mp.JogSpeed[mp.JogFastLin], 3000);
    EXPECT_DOUBLE_EQ(mp.JogSpeed[mp.JogSlowLin], 300);
    EXPECT_EQ(mp.JogFastRot, 4);
    EXPECT_DOUBLE_EQ(mp.JogSpeed[mp.JogSlowRot], 60);
    EXPECT_DOUBLE_EQ(mp.JogSpeed[mp.WheelLinSpeed1], 1000);
    EXPECT_DOUBLE_EQ(mp.JogStep[mp.WheelLinStep1], 10);
    EXPECT_DOUBLE_EQ(mp.JogStep[mp.WheelLinStep2], 0.01);
}

TEST_F(ConfigPagesTest, JogAddCancelledStillCountsAsAChange)
{
    for (const char* list : {"speed", "step"}) {
        SCOPED_TRACE(list);
        PagesDialog d;
        d.runTextEntry = [](wxTextEntryDialog&) { return int(wxID_CANCEL); };
        wxCommandEvent ev;
        if (std::string(list) == "speed")
            d.OnAddJogSpeed(ev);
        else
            d.OnAddJogStep(ev);
        EXPECT_TRUE(d.IsModified());
        EXPECT_EQ(d.GetJogSpeedList()->GetCount(), 2u);
    }
}

TEST_F(ConfigPagesTest, HomeSwitchChoiceAloneIsNoChange)
{
    PagesDialog d;
    wxCommandEvent ev;
    d.OnHomeSwitchSelect(ev);
    EXPECT_FALSE(d.IsModified());
}

TEST_F(ConfigPagesTest, SpecialPageFollowsTheMachineType)
{
    GetGeneralParams().ThcUseLimits = true;
    GetGeneralParams().ThcAutoMode = 2;
    GetGeneralParams().MachineType = 5;
    GetMachineParams().DrumAxis = 1;
    PagesDialog d;
    struct Case {
        int type;
        std::vector<const char*> enabled, disabled;
    } cases[] = {
        {5,
         {"ID_TEXTCTRL12", "ID_TEXTCTRL37", "ID_TEXTCTRL38", "ID_TEXTCTRL27", "ID_TEXTCTRL28", "ID_CHECKBOX45",
          "ID_TEXTCTRL49", "ID_TEXTCTRL56", "ID_TEXTCTRL55", "ID_TEXTCTRL50", "ID_CHOICE40"},
         {"ID_TEXTCTRL36", "ID_TEXTCTRL48", "ID_TEXTCTRL34", "ID_TEXTCTRL21", "ID_TEXTCTRL22", "ID_CHOICE42"}},
        {3,
         {"ID_TEXTCTRL21", "ID_TEXTCTRL22", "ID_CHOICE42"},
         {"ID_TEXTCTRL12", "ID_RADIOBUTTON9", "ID_TEXTCTRL37", "ID_TEXTCTRL38", "ID_CHECKBOX34", "ID_TEXTCTRL48",
          "ID_TEXTCTRL34", "ID_TEXTCTRL27", "ID_CHECKBOX45", "ID_TEXTCTRL49", "ID_CHOICE40"}},
        {1, {"ID_TEXTCTRL12", "ID_TEXTCTRL37", "ID_TEXTCTRL48"}, {"ID_TEXTCTRL36", "ID_TEXTCTRL28", "ID_TEXTCTRL34"}},
        {4, {"ID_TEXTCTRL34"}, {"ID_TEXTCTRL12", "ID_TEXTCTRL48", "ID_TEXTCTRL28", "ID_TEXTCTRL21"}},
        {0, {"ID_TEXTCTRL12", "ID_TEXTCTRL37"}, {"ID_TEXTCTRL28", "ID_CHOICE40", "ID_TEXTCTRL48"}},
    };
    EXPECT_EQ(d.Get<wxChoice>("ID_CHOICE40")->GetSelection(), 2);
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // At opening (a plasma cutter), then by the General page's choice.
        if (!first)
            d.Choose(d.GetMachineTypeChoice(), c.type);
        first = false;
        for (const char* name : c.enabled)
            EXPECT_TRUE(d.Get<wxWindow>(name)->IsEnabled()) << name;
        for (const char* name : c.disabled)
            EXPECT_FALSE(d.Get<wxWindow>(name)->IsEnabled()) << name;
    }
    // The drum radio buttons move the position fields (milling machine now).
    d.Select("ID_RADIOBUTTON8");
    EXPECT_FALSE(d.Get<wxWindow>("ID_TEXTCTRL37")->IsEnabled());
    EXPECT_TRUE(d.Get<wxWindow>("ID_TEXTCTRL36")->IsEnabled());
    d.Select("ID_RADIOBUTTON10");
    EXPECT_FALSE(d.Get<wxWindow>("ID_TEXTCTRL36")->IsEnabled());
    EXPECT_TRUE(d.Get<wxWindow>("ID_TEXTCTRL38")->IsEnabled());
    d.Choose("ID_CHOICE40", 1);
    d.Choose("ID_CHOICE42", 1);
    ASSERT_TRUE(d.ApplyChanges());
    EXPECT_EQ(GetGeneralParams().ThcAutoMode, 1);
    EXPECT_TRUE(GetGeneralParams().TangentialMode);
    EXPECT_EQ(GetMachineParams().DrumAxis, -1);
}

TEST_F(ConfigPagesTest, VariableListDescribesAndKeepsLargeValues)
{
    RealState().SetVar(960, 12345.5);
    {
        PagesDialog d;
        wxListCtrl* list = d.GetVariableList();
        ASSERT_EQ(list->GetItemCount(), 32);
        for (int r = 0; r < 32; ++r) {
            EXPECT_EQ(list->GetItemText(r, 0), wxString::Format("#%d", 951 + r));
            EXPECT_EQ(list->GetItemText(r, 1), ConfigDialog::kMacroParameterDescriptions[r]);
        }
        EXPECT_EQ(list->GetItemText(22, 1), "tool changer number of slots");
        EXPECT_EQ(list->GetItemText(9, 2), "12345.5");
        list->SetItemState(9, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        auto* value = d.Get<wxTextCtrl>("ID_TEXTCTRL47");
        EXPECT_EQ(value->GetValue(), "12345.5");
        EXPECT_EQ(d.Get<wxStaticText>("ID_STATICTEXT126")->GetLabel(), "tool length probe X position");
        // Leaving the field clamps nothing: the field has no range.
        wxFocusEvent leave(wxEVT_KILL_FOCUS, value->GetId());
        leave.SetEventObject(value);
        value->GetEventHandler()->ProcessEvent(leave);
        EXPECT_EQ(value->GetValue(), "12345.5");
        list->SetItemState(9, 0, wxLIST_STATE_SELECTED);
        EXPECT_EQ(d.Get<wxStaticText>("ID_STATICTEXT126")->GetLabel(), "");
        EXPECT_FALSE(value->IsEnabled());
        // "Show all Variables" at once, and for the rest of the run.
        d.Tick("ID_CHECKBOX36", true);
        EXPECT_TRUE(ConfigDialog::s_showAllVariables);
        ASSERT_EQ(list->GetItemCount(), 900);
        EXPECT_EQ(list->GetItemText(0, 1), "-");
        EXPECT_EQ(list->GetItemText(851, 1), "tool length probe lower Z-limit");
        d.answers = {wxYES};
        EXPECT_TRUE(d.ConfirmDiscard());
    }
    EXPECT_DOUBLE_EQ(RealState().GetVar(960), 12345.5);
    PagesDialog again;
    EXPECT_TRUE(again.Get<wxCheckBox>("ID_CHECKBOX36")->GetValue());
    EXPECT_EQ(again.GetVariableList()->GetItemCount(), 900);
}

TEST_F(ConfigPagesTest, MaintenanceBoxesFollowEnterAndThePdfName)
{
    GeneralParams& gp = GetGeneralParams();
    gp.MaintPdfName = "service.pdf";
    gp.MaintDsiplayPdf = false;
    {
        PagesDialog d;
        EXPECT_TRUE(d.Get<wxCheckBox>("ID_CHECKBOX50")->GetValue());
        // Typing alone leaves a box; Enter sets it.
        d.Type("ID_TEXTCTRL53", "365");
        EXPECT_FALSE(d.Get<wxCheckBox>("ID_CHECKBOX41")->GetValue());
        d.Enter("ID_TEXTCTRL53");
        EXPECT_TRUE(d.Get<wxCheckBox>("ID_CHECKBOX41")->GetValue());
        d.Type("ID_TEXTCTRL60", "2000"); // no Enter: stays off
        ASSERT_TRUE(d.ApplyChanges());
    }
    EXPECT_EQ(gp.MaintPdfName, "service.pdf");
    EXPECT_FALSE(gp.MaintDsiplayPdf);
    EXPECT_DOUBLE_EQ(gp.MaintTotDays, 365);
    EXPECT_DOUBLE_EQ(gp.LubeDistM, 0);
    PagesDialog d;
    d.Type("ID_TEXTCTRL57", "");
    d.Enter("ID_TEXTCTRL57");
    EXPECT_FALSE(d.Get<wxCheckBox>("ID_CHECKBOX50")->GetValue());
}

TEST_F(ConfigPagesTest, StartupMacroModeIsARadioPair)
{
    GetGeneralParams().StartupOnEsRel = true;
    PagesDialog d;
    EXPECT_TRUE(d.Get<wxRadioButton>("ID_RADIOBUTTON18")->GetValue());
    d.Select("ID_RADIOBUTTON17");
    EXPECT_TRUE(d.IsModified());
    ASSERT_TRUE(d.ApplyChanges());
    EXPECT_FALSE(GetGeneralParams().StartupOnEsRel);
}

TEST_F(ConfigPagesTest, EmptyMappingSavedWithoutAFailedAssertion)
{
    const fs::path log = ParamDir() / "save.log";
    fs::remove(log);
    ASSERT_TRUE(OpenLogFile(wxString::FromUTF8(log.string())));
    GetGeneralParams().DemoMode = 1;
    {
        PagesDialog d;
        ASSERT_TRUE(d.ApplyChanges());
    }
    CloseLogFile();
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("Assertion"), std::string::npos) << text.str();
    in.close();
    fs::remove(log);
}

// The first start with each shipped set, "Machine...", Save: the parameter
// file keeps every value the set gave.  The keys the Save may add are those
// the set leaves to their defaults (the general and axis keys it does not
// hold); no key the set holds changes, "DemoMode" included, though the
// first start runs in demo mode without a controller.
TEST_F(ConfigPagesTest, SaveOfEveryShippedSetChangesNothingUntouched)
{
    for (const char* set : qvtest::PredefinedSetFiles) {
        SCOPED_TRACE(set);
        gtest_machine::OpenConfiguration();
        ASSERT_TRUE(ImportSet(set));
        GetGeneralParams().DemoMode = 1; // no controller: the start runs in demo mode
        const fs::path table = ParamDir() / "ParameterTable.txt";
        const auto before = Keys(table);
        {
            PagesDialog d;
            ASSERT_TRUE(d.ApplyChanges());
        }
        const auto after = Keys(table);
        for (const auto& [key, value] : before) {
            const auto it = after.find(key);
            ASSERT_NE(it, after.end()) << key;
            EXPECT_EQ(it->second, value) << key;
        }
    }
}

TEST_F(ConfigPagesTest, PagesOfAMillAPlasmaCutterAndAFoamCutter)
{
    const std::pair<const char*, const char*> sets[] = {{"mill", "Mill/Router 600x400.ini"},
                                                        {"plasma", "Plasma/Plasma table 1500x3000.ini"},
                                                        {"foam", "Foam/Hot wire 1000x500.ini"}};
    LoadLanguage(""); // the program's own texts, as at a first start with English
    for (const auto& [tag, set] : sets) {
        SCOPED_TRACE(set);
        gtest_machine::OpenConfiguration();
        ASSERT_TRUE(ImportSet(set));
        PagesDialog d;
        d.Show();
        const char* pages[] = {"io", "jogspeed", "special", "safety", "variables", "maintenance"};
        for (size_t p = 0; p < 6; ++p) {
            d.GetNotebook()->SetSelection(4 + p);
            // Every unit label of the keep-out rows is shown whole.
            if (p == 4)
                for (const char* unit : {"ID_STATICTEXT120", "ID_STATICTEXT121", "ID_STATICTEXT122",
                                         "ID_STATICTEXT123", "ID_STATICTEXT124", "ID_STATICTEXT125"}) {
                    auto* label = d.Get<wxStaticText>(unit);
                    EXPECT_GE(label->GetSize().x, label->GetBestSize().x) << unit;
                    const wxRect onPage(label->GetPosition(), label->GetSize());
                    EXPECT_TRUE(wxRect(label->GetParent()->GetClientSize()).Contains(onPage)) << unit;
                }
            // The handwheel boxes show their longest entry whole; no unit shows the degree placeholder.
            std::vector<wxWindow*> all{d.GetNotebook()->GetPage(4 + p)};
            for (size_t i = 0; i < all.size(); ++i)
                for (wxWindow* child : all[i]->GetChildren())
                    all.push_back(child);
            for (wxWindow* w : all) {
                if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
                    for (const wxString& item : combo->GetStrings()) {
                        EXPECT_GE(combo->GetSize().x, combo->GetTextExtent(item).x + combo->GetSizeFromTextSize(0).x)
                            << w->GetName() << ": " << item;
                    }
                }
                if (auto* label = dynamic_cast<wxStaticText*>(w)) {
                    EXPECT_EQ(label->GetLabel().Find("^0"), wxNOT_FOUND) << w->GetName();
                }
            }
            qvtest::SaveScreenshot(&d, std::string("configpages_") + tag + "_" + pages[p]);
        }
        d.answers = {wxYES};
        d.Close();
    }
}

TEST_F(ConfigPagesTest, FieldEditsThatCountForTheDiscardQuestion)
{
    struct Case {
        const char* field;
        bool asked;
    } cases[] = {{"ID_TEXTCTRL48", false}, // laser bias
                 {"ID_TEXTCTRL43", false}, // a keep-out limit
                 {"ID_TEXTCTRL28", true},  {"ID_TEXTCTRL37", true}, {"ID_TEXTCTRL51", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        PagesDialog d;
        d.Type(c.field, "5");
        d.answers = {wxNO};
        EXPECT_EQ(d.ConfirmDiscard(), !c.asked);
        EXPECT_EQ(d.messages.size(), c.asked ? 1u : 0u);
    }
}
