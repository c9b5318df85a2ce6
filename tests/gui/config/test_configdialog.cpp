// The machine configuration dialog under the test's X server, driven
// through its handlers: the ten pages, the axis pages' store and checks,
// change tracking, the apply step with its files, the export after Save and
// after Cancel.
#include "tests/gui/config/configdialogtest.h"
#include "gui/config/stepcalcdlg.h"
#include "gui/config/axisoptionsdialog.h"
#include "io/modbus.h"
#include "gui/hardware/estopoverride.h"
#include "tests/gui/mainframe/frameusers.h"
#include "tests/gui/machine/guitest.h"
#include "tests/common/messageboxes.h"
#include "tests/common/screenshot.h"

#include "config/configfiles.h"
#include "config/formatting.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "config/paths.h"
#include "machine/paraexport.h"
#include "motion/machinestate.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TEST_F(ConfigDialogTest, TenPagesEachShown)
{
    TestConfigDialog d;
    wxNotebook* nb = d.GetNotebook();
    ASSERT_EQ(nb->GetPageCount(), 10u);
    const char* names[10] = {"General", "Assign Axes", "Axes Config", "Extras", "Input/Output",
                             "Jogspeed", "Special", "Safety", "Variables", "Maintenance"};
    d.Show();
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(nb->GetPageText(i), names[i]);
        // SetSelection sends the page change events, unlike ChangeSelection, so the dialog's page
        // handlers run here as they would after a click on the tab.
        nb->SetSelection(i);
        std::string file = std::string("configdialog_page") + char('0' + i / 10) + char('0' + i % 10);
        qvtest::SaveScreenshot(&d, file);
    }
    // Nothing was changed by looking.
    EXPECT_TRUE(d.PressCancel());
    // PressCancel also returns true when the discard question is answered with yes, so its result
    // alone proves little. The empty message list shows that the question was not asked.
    EXPECT_TRUE(d.messages.empty());
}

TEST_F(ConfigDialogTest, AssignmentFollowsTheAxisSetAndTheGantry)
{
    TestConfigDialog d;
    EXPECT_EQ(d.GetNameChoice(0)->GetStringSelection(), "X");
    EXPECT_EQ(d.GetNameChoice(2)->GetStringSelection(), "Z");
    EXPECT_EQ(d.GetNameChoice(3)->GetStringSelection(), "-");
    // The rows are locked while a predefined axis set is selected; the custom entry chosen further
    // down unlocks them.
    EXPECT_FALSE(d.GetTypeChoice(0)->IsEnabled());
    auto* gantry = d.Control<wxChoice>("ID_CHOICE31");
    ASSERT_NE(gantry, nullptr);
    d.Choose(gantry, 1); // double X
    // Channels and axes count from 0 here: the second channel becomes the slave of the first axis,
    // and row 1 of the page must show the same as the working configuration.
    EXPECT_EQ(d.GetWorkingAxisConfig().SlaveChannel(0), 1);
    EXPECT_EQ(d.GetTypeChoice(1)->GetSelection(), int(RowSlave));
    EXPECT_TRUE(d.IsModified());
    // The custom entry lets the rows edit the assignment, with a warning.
    auto* config = d.Control<wxChoice>("ID_CHOICE6");
    // The custom entry is the last one of the list, so its index is taken from the count and still
    // fits when sets are added before it.
    d.Choose(config, int(config->GetCount()) - 1);
    EXPECT_TRUE(d.GetTypeChoice(3)->IsEnabled());
    ASSERT_FALSE(d.messages.empty());
    EXPECT_TRUE(d.messages.back().StartsWith("Custom Axis Configuration"));
    d.Choose(d.GetTypeChoice(3), RowRotary);
    EXPECT_EQ(d.GetNameChoice(3)->GetStringSelection(), "A");
    // Axis names are kept as numbers, and A is 4. Setting the type alone is enough to give the row
    // its name, both on the page and in the working configuration.
    EXPECT_EQ(d.GetWorkingAxisConfig().NameOfChannel(3), 4);
}

// A custom set of the foam cutter whose names after X .. C outnumber the
// free logical axes: OK applies it and tells which rows get no axis and so
// drive nothing; a set that fits says nothing of the kind.
TEST_F(ConfigDialogTest, OkNamesTheChannelsLeftWithoutAnAxis)
{
    // Each case lists the axis names by channel, as numbers, with 0 for an unused channel. Both
    // sets have eight names, but the first has eight after C and the second six beside X and Y.
    // Six of those find an axis in either case, so the first set leaves its rows 7 and 8 over
    // while the second fits.
    const struct {
        int names[NumChannels];
        std::vector<const char*> left; // rows "n: name" without an axis
    } cases[] = {
        {{7, 8, 9, 10, 11, 12, 13, 14, 0}, {"7: B1", "8: B2"}}, // U V W A1 A2 A3 B1 B2
        {{1, 2, 7, 8, 9, 10, 11, 12, 0}, {}},                   // X Y U V W A1 A2 A3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left.size());
        // The global records are filled before the dialog is built, because it takes its working
        // copies from them. They are set anew on each pass, since ApplyChanges of the pass before
        // has written to them. The custom set is the last one of the machine type, hence the count
        // minus 1.
        GetGeneralParams().MachineType = 4;
        GetMachineParams().AxisSetIndex = GetAxisSetCount(4) - 1;
        GetAxisConfig().Build(c.names);
        TestConfigDialog d;
        ASSERT_TRUE(d.GetTypeChoice(0)->IsEnabled()); // the custom set
        // Messages from the opening are dropped, so that what is searched below comes from the
        // apply step.
        d.messages.clear();
        ASSERT_TRUE(d.ApplyChanges());
        std::vector<wxString> warnings;
        for (const wxString& m : d.messages)
            if (m.Contains("No axis is left"))
                warnings.push_back(m);
        if (c.left.empty()) {
            // The streamed text is evaluated only when the expectation fails, so front() is not
            // called on an empty vector.
            EXPECT_TRUE(warnings.empty()) << warnings.front();
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        for (const char* row : c.left)
            EXPECT_TRUE(warnings[0].Contains(row)) << row << " in " << warnings[0];
        EXPECT_FALSE(warnings[0].Contains("6: A3")) << warnings[0];
        // Rows in the message count from 1, channels from 0: channel 6 is the row "7: B1", the
        // first without an axis, and channel 5 is "6: A3", the last that got one.
        EXPECT_FALSE(GetAxisConfig().IsChannelActive(6));
        EXPECT_TRUE(GetAxisConfig().IsChannelActive(5));
    }
}

TEST_F(ConfigDialogTest, AxisPageShowsPerMinuteAndStoresPerSecond)
{
    TestConfigDialog d;
    // The record holds 100 per second. With the unit switched to per minute the field shows 100 *
    // 60 = 6000, and a typed 3000 is stored as 3000 / 60 = 50.
    EXPECT_EQ(d.Text("ID_TEXTCTRL7")->GetValue(), "100.0");
    auto* unit = d.Control<wxChoice>("ID_CHOICE12");
    d.Choose(unit, 1);
    EXPECT_EQ(d.Text("ID_TEXTCTRL7")->GetValue(), "6000.0");
    d.Type("ID_TEXTCTRL7", "3000");
    d.StoreAxisPage();
    EXPECT_DOUBLE_EQ(d.GetCurrentAxis()->MaxVelocity, 50);
    EXPECT_TRUE(d.messages.empty());
    // Frequency check with its notice, in the working record only.
    d.Choose(unit, 0);
    d.Type("ID_TEXTCTRL2", "1000");
    // At 1000 steps per unit of length, a velocity of 2000 per second needs 2,000,000 steps per
    // second. That is above the limit of 1.6 MHz, so the store lowers the velocity to 1,600,000 /
    // 1000 = 1600 and reports it with one message.
    d.Type("ID_TEXTCTRL7", "2000");
    d.Type("ID_TEXTCTRL23", "10000");
    d.StoreAxisPage();
    EXPECT_DOUBLE_EQ(d.GetCurrentAxis()->MaxVelocity, 1600);
    ASSERT_EQ(d.messages.size(), 1u);
    EXPECT_TRUE(d.messages[0].Contains("1.6MHz"));
    EXPECT_DOUBLE_EQ(GetMachineParams().Axis[0].MaxVelocity, 100);
}

TEST_F(ConfigDialogTest, AnEmptiedAccelerationNoLongerZeroesTheVelocity)
{
    TestConfigDialog d;
    d.Type("ID_TEXTCTRL23", "");
    d.Type("ID_TEXTCTRL7", "1");
    d.Type("ID_TEXTCTRL5", "1");
    // All three fields are filled before the one store, so it sees them together. The velocity
    // must stay at the typed 1 and the acceleration must come out as 1, not 0.
    d.StoreAxisPage();
    EXPECT_DOUBLE_EQ(d.GetCurrentAxis()->WorkAcceler, 1);
    EXPECT_DOUBLE_EQ(d.GetCurrentAxis()->MaxVelocity, 1);
}

TEST_F(ConfigDialogTest, GantryChangeKeepsWhatWasTypedOnTheAxisPage)
{
    TestConfigDialog d;
    d.Type("ID_TEXTCTRL8", "7");
    d.Choose(d.Control<wxChoice>("ID_CHOICE31"), 1);
    // The typed "7" comes back as "7.0": the gantry change stored the page in the working record
    // and filled the field again from there. Without that store the old value would have replaced
    // the entry.
    EXPECT_EQ(d.Text("ID_TEXTCTRL8")->GetValue(), "7.0");
    EXPECT_TRUE(d.Text("ID_TEXTCTRL39")->IsEnabled());
}

TEST_F(ConfigDialogTest, DiscardQuestionOnlyAfterAChange)
{
    // The answer is given in each case, even where no question is expected. "nothing changed"
    // would answer no and still closes, which shows that the answer was not asked for.
    struct Case {
        const char* name;
        std::function<void(TestConfigDialog&)> edit;
        int answer;
        bool asked, closes;
    };
    const Case cases[] = {
        {"nothing changed", [](TestConfigDialog&) {}, wxNO, false, true},
        {"extras field, no", [](TestConfigDialog& d) { d.Type("ID_TEXTCTRL13", "5"); }, wxNO, true, false},
        {"extras field, yes", [](TestConfigDialog& d) { d.Type("ID_TEXTCTRL13", "5"); }, wxYES, true, true},
        {"check box", [](TestConfigDialog& d) { d.Tick("ID_CHECKBOX9", true); }, wxNO, true, false},
        {"axis page", [](TestConfigDialog& d) { d.Type("ID_TEXTCTRL2", "250"); }, wxNO, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case keeps the change mark of one edit from reaching the next.
        // None of the cases applies its edit, so the records stay as they were.
        TestConfigDialog d;
        c.edit(d);
        d.answer = c.answer;
        EXPECT_EQ(d.PressCancel(), c.closes);
        EXPECT_EQ(!d.messages.empty(), c.asked);
    }
}

TEST_F(ConfigDialogTest, SaveWritesTheRecordsAndTheFiles)
{
    // This export from before the edit is the comparison for the one at the end: it must not hold
    // DefaultRPM=12000, otherwise finding that line later would prove nothing.
    const fs::path before = ParamDir() / "before.txt";
    ASSERT_TRUE(ExportParameters(wxString::FromUTF8(before.string()), PARA_MACHINE));
    {
        TestConfigDialog d;
        d.Type("ID_TEXTCTRL13", "");  // below the field's minimum of 1
        d.Type("ID_TEXTCTRL14", "12000");
        d.Tick("ID_CHECKBOX10", true);
        d.Tick("ID_CHECKBOX44", true);
        d.Type("ID_TEXTCTRL7", "80");
        d.Type("ID_TEXTCTRL40", "/tmp/watch//");
        // SetValue on a radio button sends no event, so the apply step has to read the button's
        // state itself and cannot rely on a click handler having noted it.
        d.Control<wxRadioButton>("ID_RADIOBUTTON2")->SetValue(true);
        d.Control<wxTextCtrl>("ID_TEXTCTRL52")->SetValue("12");
        d.Tick("ID_CHECKBOX40", true);
        ASSERT_TRUE(d.ApplyChanges());
        ASSERT_FALSE(d.messages.empty());
        EXPECT_TRUE(d.messages.back().StartsWith("Important"));
    }
    const GeneralParams& gp = GetGeneralParams();
    // The emptied feed field is stored as its minimum of 1, not as 0. Further down, the doubled
    // slash typed at the end of the watch folder is reduced to one.
    EXPECT_DOUBLE_EQ(gp.DefaultFeed, 1);
    EXPECT_DOUBLE_EQ(gp.DefaultRPM, 12000);
    EXPECT_TRUE(gp.DisplayS);
    EXPECT_EQ(gp.WatchFileDir, "/tmp/watch/");
    EXPECT_EQ(gp.SafetyDoorMode, 2);
    EXPECT_DOUBLE_EQ(gp.MaintOpHours, 12);
    EXPECT_TRUE(GetMachineParams().RunFromRapid);
    EXPECT_DOUBLE_EQ(GetMachineParams().Axis[0].MaxVelocity, 80);
    // The table is read back from the disk, as correct records in memory would not show that
    // ApplyChanges wrote the file as well.
    const std::string file = ReadAll(ParamDir() / "ParameterTable.txt");
    EXPECT_NE(file.find("DefaultRPM=12000"), std::string::npos);
    EXPECT_NE(file.find("RunFromRapid=1"), std::string::npos);

    const fs::path after = ParamDir() / "after.txt";
    ASSERT_TRUE(ExportParameters(wxString::FromUTF8(after.string()), PARA_MACHINE));
    EXPECT_NE(ReadAll(after).find("DefaultRPM=12000"), std::string::npos);
    EXPECT_EQ(ReadAll(before).find("DefaultRPM=12000"), std::string::npos);
    // The next opening shows what was saved.
    TestConfigDialog again;
    EXPECT_TRUE(again.Control<wxCheckBox>("ID_CHECKBOX44")->GetValue());
}

TEST_F(ConfigDialogTest, CancelLeavesRecordsAndExportAlone)
{
    {
        TestConfigDialog d;
        d.Type("ID_TEXTCTRL14", "12345");
        // Yes to the discard question closes the dialog and gives up the edit; with no it would
        // stay open and PressCancel would return false.
        d.answer = wxYES;
        EXPECT_TRUE(d.PressCancel());
    }
    EXPECT_NE(GetGeneralParams().DefaultRPM, 12345);
    const fs::path out = ParamDir() / "cancel.txt";
    ASSERT_TRUE(ExportParameters(wxString::FromUTF8(out.string()), PARA_MACHINE));
    EXPECT_EQ(ReadAll(out).find("DefaultRPM=12345"), std::string::npos);
}

TEST_F(ConfigDialogTest, RadioGroupsAndHomingAfterStop)
{
    GetGeneralParams().HomeAfterStop = 2;
    GetGeneralParams().SafetyDoorMode = 1; // shown, not selectable, kept
    TestConfigDialog d;
    EXPECT_TRUE(d.Control<wxRadioButton>("ID_RADIOBUTTON16")->GetValue());
    EXPECT_FALSE(d.Control<wxRadioButton>("ID_RADIOBUTTON3")->IsEnabled());
    // The check box outranks the radio buttons: once it is cleared, 0 is stored, although button
    // 16 was set for mode 2 at the opening.
    d.Tick("ID_CHECKBOX18", false);
    ASSERT_TRUE(d.ApplyChanges());
    EXPECT_EQ(GetGeneralParams().HomeAfterStop, 0);
    EXPECT_EQ(GetGeneralParams().SafetyDoorMode, 1);
}

TEST_F(ConfigDialogTest, JogListsStaySortedAndHandwheelTextsRead)
{
    // The pointer leads straight into the global record, so the three values must be in place
    // before the dialog is built from them.
    double* speeds = GetMachineParams().JogSpeed;
    speeds[0] = 500;
    speeds[1] = 0;
    speeds[2] = 100; // an edited file with a gap
    TestConfigDialog d;
    // The zero between 500 and 100 is skipped instead of ending the list, and the rest is sorted:
    // 100, 500.
    ASSERT_EQ(d.GetJogSpeedList()->GetCount(), 2u);
    EXPECT_EQ(d.GetJogSpeedList()->GetString(0), "100.0 mm/min");
    // The first argument selects the list, true for speeds and false for steps. The 300 is sorted
    // in as 100, 300, 500; a second 300 is refused as a duplicate. Deleting entry 0 then leaves
    // 300 and 500, the values found in the record at the end.
    EXPECT_TRUE(d.AddJogValue(true, 300));
    EXPECT_FALSE(d.AddJogValue(true, 300));
    EXPECT_EQ(d.GetJogSpeedList()->GetString(1), "300.0 mm/min");
    d.GetJogSpeedList()->SetSelection(0);
    d.DeleteJogValue(true, 0);
    EXPECT_EQ(d.GetJogSpeedList()->GetString(0), "300.0 mm/min");
    // A new step is offered at once in the handwheel's step boxes.
    EXPECT_TRUE(d.AddJogValue(false, 2));
    EXPECT_NE(d.Control<wxComboBox>("ID_COMBOBOX2")->FindString("2.0 mm"), wxNOT_FOUND);
    auto* combo = d.Control<wxComboBox>("ID_COMBOBOX1");
    ASSERT_NE(combo, nullptr);
    combo->SetValue("1500 mm/min");
    ASSERT_TRUE(d.ApplyChanges());
    // The typed speed is no entry of the list, so the index becomes -1 and the number read from
    // the text goes into the separate value field.
    EXPECT_EQ(GetMachineParams().WheelLinSpeed1, -1);
    EXPECT_DOUBLE_EQ(GetMachineParams().WheelLinSpeed1v, 1500);
    EXPECT_DOUBLE_EQ(GetMachineParams().JogSpeed[0], 300);
    EXPECT_DOUBLE_EQ(GetMachineParams().JogSpeed[1], 500);
}

TEST_F(ConfigDialogTest, SliderStoresTheFactorItShows)
{
    // 17.5 % opens at position 3, shown and stored as 15 %.
    GetMachineParams().WheelAccFactor = 17.5;
    {
        // Saving without any edit is the point: 17.5 is 3.5 steps of 5 %, the slider can show only
        // whole steps and drops to 3, and 3 * 5 = 15 is what must be stored.
        TestConfigDialog d;
        ASSERT_TRUE(d.ApplyChanges());
    }
    EXPECT_DOUBLE_EQ(GetMachineParams().WheelAccFactor, 15);
}

TEST_F(ConfigDialogTest, InvalidKeepoutAreaRefusesSave)
{
    TestConfigDialog d;
    d.Tick("ID_CHECKBOX4", true);
    d.Tick("ID_CHECKBOX29", true);
    // With 100 in one field and 50 in the other, the two limits contradict each other, which makes
    // the area invalid.
    d.Text("ID_TEXTCTRL43")->SetValue("100");
    d.Text("ID_TEXTCTRL42")->SetValue("50");
    d.Control<wxCheckBox>("ID_CHECKBOX5")->SetValue(true);
    EXPECT_FALSE(d.PressSave());
    ASSERT_FALSE(d.messages.empty());
    EXPECT_TRUE(d.messages.back().StartsWith("ATC Keepout Area"));
    EXPECT_FALSE(d.Control<wxCheckBox>("ID_CHECKBOX4")->GetValue());
    EXPECT_FALSE(d.Control<wxCheckBox>("ID_CHECKBOX5")->GetValue());
    // The limits are still 100 and 50. The second Save passes because the refused one cleared the
    // boxes that switch the area on.
    EXPECT_TRUE(d.PressSave());
}

TEST_F(ConfigDialogTest, VariablesEditedInEitherRangeAreWritten)
{
    RealState().SetVar(500, 1);
    RealState().SetVar(951, 2);
    TestConfigDialog d;
    wxListCtrl* list = d.GetVariableList();
    // The short list starts at #951, so its 32 rows end at #982. The full list has 900 rows from
    // #100 to #999, which makes row 400 the variable #500 and row 401 #501.
    ASSERT_EQ(list->GetItemCount(), 32);
    // Edit #951 in the short list, then switch to all and edit #500.
    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    d.Text("ID_TEXTCTRL47")->SetValue("7.5");
    // Switching the range fills the list anew. The 7.5 just typed for #951 has to be kept through
    // this, as the row it was typed for moves from 0 to 851.
    d.Tick("ID_CHECKBOX36", true);
    ASSERT_EQ(list->GetItemCount(), 900);
    list->SetItemState(400, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    d.Text("ID_TEXTCTRL47")->SetValue("OVFL"); // no number: the variable keeps its value
    list->SetItemState(400, 0, wxLIST_STATE_SELECTED);
    list->SetItemState(401, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    d.Text("ID_TEXTCTRL47")->SetValue("-3");
    // Selecting a row stores and marks nothing.
    TestConfigDialog fresh;
    // The second dialog is opened while the first still holds edits that are not applied, so the
    // change mark must belong to the dialog and not be shared.
    fresh.GetVariableList()->SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_FALSE(fresh.IsModified());
    ASSERT_TRUE(d.ApplyChanges());
    EXPECT_DOUBLE_EQ(RealState().GetVar(951), 7.5);
    EXPECT_DOUBLE_EQ(RealState().GetVar(500), 1);
    EXPECT_DOUBLE_EQ(RealState().GetVar(501), -3);
    // The choice of range is a static member and outlives the dialog, so the next one opens with
    // the same list.
    EXPECT_TRUE(ConfigDialog::s_showAllVariables);
}

TEST_F(ConfigDialogTest, CalculatorButtonUsesTheOpenersHook)
{
    TestConfigDialog d;
    wxCommandEvent ev;
    d.OnOpenCalculator(ev); // empty hook: nothing
    // Starting at -1 tells a hook that was not called from one called with 0, the first axis,
    // which is the current one at the opening.
    int axis = -1;
    d.openDriveCalculator = [&](int a) { axis = a; };
    d.OnOpenCalculator(ev);
    EXPECT_EQ(axis, 0);
}

TEST_F(ConfigDialogTest, StepCalculatorCorrectsTheResolutionField)
{
    // The new resolution is the current one times commanded over measured distance: 800 * 100 /
    // 99.5 = 804.02. OK puts the shown text into the field, so equal distances turn "800" into
    // "800.0", while a cancel leaves "800". In the last case 800 * 1000000 / 0.0001 = 8e12 does
    // not fit the display, and saving is disabled.
    struct Case {
        const char* name;
        const char* commanded;
        const char* measured;
        int result;
        const char* shown;
        const char* field;
        bool canSave;
    } cases[] = {
        {"corrected", "100", "99.5", wxID_OK, "804.020100503", "804.020100503", true},
        {"equal distances", "100", "100", wxID_OK, "800.0", "800.0", true},
        {"emptied distance", "", "100", wxID_OK, "800.0", "800.0", true},
        {"cancelled", "100", "50", wxID_CANCEL, "1600.0", "800", true},
        {"too large to show", "1000000", "0.0001", wxID_OK, "OVFL", "800", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestConfigDialog d;
        // ChangeValue sets the text without sending a text event, so filling in the starting value
        // does not run the dialog's edit handling.
        d.Text("ID_TEXTCTRL2")->ChangeValue("800");
        // The hook takes the place of the modal run: it works on the calculator's fields and
        // returns the code with which the calculator would have ended.
        d.runStepCalculator = [&](StepCalcDlg& s) {
            EXPECT_EQ(s.currentResolution->GetValue(), "800");
            EXPECT_EQ(s.newResolution->GetValue(), "800");
            s.commandedDistance->SetValue(c.commanded);
            s.measuredDistance->SetValue(c.measured);
            EXPECT_EQ(s.newResolution->GetValue(), c.shown);
            EXPECT_EQ(s.saveButton->IsEnabled(), c.canSave);
            if (c.result == wxID_OK && std::string(c.name) == "corrected")
                qvtest::SaveScreenshot(&s, "configdialog_stepcalc");
            // A disabled "Save new value" cannot end the dialog with OK.
            return s.saveButton->IsEnabled() ? c.result : int(wxID_CANCEL);
        };
        wxCommandEvent ev;
        d.OnStepCalculator(ev);
        EXPECT_EQ(d.Text("ID_TEXTCTRL2")->GetValue(), c.field);
    }
}

TEST_F(ConfigDialogTest, AdvancedAxisOptionsSaveAtOnce)
{
    Modbus& modbus = GetModbus();
    modbus.Clear();
    ModbusRegister* reg = modbus.AddRegister(1, "Servo", 0x100, "Position", 100, false, true);
    ASSERT_NE(reg, nullptr);
    // The order of the cases matters: the cancelled one runs first and must find the records
    // untouched, as the saved one changes them for good.
    modbus.SetAxisStepMode(0, 1); // a step mode without a register opens as incremental
    GetMachineParams().AbsEncType = 0;
    struct Case {
        const char* name;
        int result;
        int absEnc, stepMode;
    } cases[] = {{"cancelled", wxID_CANCEL, 0, 1}, {"saved", wxID_OK, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestConfigDialog d;
        d.runAxisOptions = [&](AxisOptionsDialog& o) {
            EXPECT_EQ(o.GetTitleField()->GetValue(), "1: X");
            EXPECT_TRUE(o.GetStepButton(0)->GetValue());
            EXPECT_FALSE(o.GetChangeButton()->IsEnabled());
            o.GetStepButton(1)->SetValue(true);
            wxCommandEvent ev;
            // SetValue on the radio button sends no event, so the handler is called by hand. It
            // enables the button for choosing a register, which was off in incremental mode.
            o.OnStepModeSelect(ev);
            EXPECT_TRUE(o.GetChangeButton()->IsEnabled());
            o.chooseRegister = [&](ModbusRegister*& r) {
                r = reg;
                return true;
            };
            o.OnChangeRegister(ev);
            EXPECT_EQ(o.GetPosRegister(), reg);
            o.GetHomingButton(2)->SetValue(true);
            o.OnHomingModeSelect(ev);
            if (c.result == wxID_OK)
                qvtest::SaveScreenshot(&o, "configdialog_axisoptions");
            return c.result;
        };
        // The same handler serves the buttons of the rows, so the event has to carry the button
        // pressed, as a real click would.
        wxCommandEvent ev(wxEVT_BUTTON, d.GetAdvancedButton(0)->GetId());
        ev.SetEventObject(d.GetAdvancedButton(0));
        d.OnAxisAdvanced(ev);
        EXPECT_EQ(GetMachineParams().AbsEncType, c.absEnc);
        // The dialog's working copy must follow the global record. Otherwise a later OK of the
        // configuration dialog would write the old value back over the one just saved.
        EXPECT_EQ(d.GetWorkingParams().AbsEncType, c.absEnc);
        EXPECT_EQ(modbus.GetAxisPosRegister(0), c.result == wxID_OK ? reg : nullptr);
        EXPECT_EQ(d.GetSignalChoice(0)->GetSelection(), 1);
    }
    // No ApplyChanges was called in this test, so the files on the disk come from the OK of the
    // options dialog alone.
    EXPECT_NE(ReadAll(ParamDir() / "ParameterTable.txt").find("AbsEncType=2"), std::string::npos);
    EXPECT_TRUE(fs::exists(ParamDir() / "ModbusTable.txt"));
    // The Modbus table is global and outlives this test. The axis lets go of the register while it
    // still exists, and then the table is emptied.
    modbus.SetAxisPosRegister(0, nullptr);
    modbus.SetAxisStepMode(0, 0);
    modbus.Clear();
}

TEST_F(ConfigDialogTest, OverrideCodeIsStoredOnlyAsHashAndOnlyWithTheRight)
{
    const fs::path table = ParamDir() / "ParameterTable.txt";
    {
        // Without a user holding the right the fields cannot be used.
        TestConfigDialog d;
        EXPECT_FALSE(d.Text("New override code")->IsEnabled());
    }
    UserManagementGui users;
    qvtest::LogInWith(users, {10020100});
    SetUserManagement(&users);
    {
        TestConfigDialog d;
        ASSERT_TRUE(d.Text("New override code")->IsEnabled());
        d.Text("New override code")->SetValue("4711secret");
        d.Text("Repeat override code")->SetValue("4711other");
        // Two different entries refuse the Save; once both agree, the same dialog accepts it.
        EXPECT_FALSE(d.PressSave());
        d.Text("Repeat override code")->SetValue("4711secret");
        EXPECT_TRUE(d.PressSave());
        ASSERT_TRUE(d.ApplyChanges());
    }
    std::string text = ReadAll(table);
    EXPECT_EQ(text.find("4711secret"), std::string::npos);
    const std::string hash = EstopOverride::ReadStoredHash(ParameterTableFile);
    ASSERT_FALSE(hash.empty());
    // The stored hash is tested by checking the code against it, so the test does not depend on
    // how the hash is formed.
    EXPECT_TRUE(EstopOverride(hash).Check("4711secret"));
    {
        TestConfigDialog d;
        d.Tick("Remove override code", true);
        ASSERT_TRUE(d.ApplyChanges());
    }
    EXPECT_TRUE(EstopOverride::ReadStoredHash(ParameterTableFile).empty());
    // The global pointer leads to the local users object and has to be reset before that goes out
    // of scope.
    SetUserManagement(nullptr);
}

TEST_F(ConfigDialogTest, RemoveOverrideCodeRemovesItWhateverTheTwoFieldsHold)
{
    const fs::path table = ParamDir() / "ParameterTable.txt";
    UserManagementGui users;
    qvtest::LogInWith(users, {10020100});
    SetUserManagement(&users);
    const struct {
        const char* name;
        const char* code;
        const char* repeat;
    } cases[] = {{"both fields filled alike", "abc", "abc"},
                 {"the fields differ", "abc", "abd"},
                 {"one field filled", "abc", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass stores a code again, because the one before removed it. Writing the table and
        // finding the key in it makes sure that there is something to remove.
        ASSERT_TRUE(EstopOverride::StoreCode(ParameterTableFile, "4711secret"));
        ASSERT_TRUE(ParameterTableFile.Write());
        ASSERT_NE(ReadAll(table).find("EstopOverrideCode"), std::string::npos);
        {
            TestConfigDialog d;
            d.Text("New override code")->SetValue(c.code);
            d.Text("Repeat override code")->SetValue(c.repeat);
            d.Tick("Remove override code", true);
            // Fields that differ normally refuse the Save, but with the removal ticked they are
            // not compared, so "abc" with "abd" passes as well.
            EXPECT_TRUE(d.PressSave());
            ASSERT_TRUE(d.ApplyChanges());
            EXPECT_TRUE(d.Text("New override code")->GetValue().empty());
        }
        EXPECT_TRUE(EstopOverride::ReadStoredHash(ParameterTableFile).empty());
        EXPECT_EQ(ReadAll(table).find("EstopOverrideCode"), std::string::npos);
    }
    SetUserManagement(nullptr);
}

// OK with a variable file that cannot be written (its name taken by a
// folder, as a full disk or a read-only folder would refuse it): the
// failure is said once, in the dialog's own message naming the file, not
// first in a box of the variables' own write as well.
TEST_F(ConfigDialogTest, AVariableFileThatCannotBeWrittenIsSaidOnce)
{
    const fs::path vars(VariableTableFile.GetName().utf8_string());
    ASSERT_TRUE(VariableTableFile.Write());
    const std::string kept = ReadAll(vars);
    fs::remove(vars);
    // The folder inside makes the outer one non-empty, so a plain remove cannot clear the name for
    // the new file.
    fs::create_directories(vars / "inside");
    const MessageBoxHandler before = SetMessageBoxHandler(&qvtest::RecordBox);
    qvtest::g_boxes.clear();
    // Result and messages are copied out of the block, and the expectations wait until message
    // handler and file are restored. A failed check then cannot leave the folder in the file's
    // place for the tests that follow.
    bool applied = true;
    std::vector<wxString> messages;
    {
        TestConfigDialog d;
        RealState().SetVar(500, 7);
        applied = d.ApplyChanges();
        messages = d.messages;
    }
    SetMessageBoxHandler(before);
    fs::remove_all(vars);
    // The temporary stream is closed at the end of this statement, so the contents are on the disk
    // before Open reads the file again.
    std::ofstream(vars, std::ios::binary) << kept;
    ASSERT_TRUE(VariableTableFile.Open(VariableTableFile.GetName()));
    EXPECT_FALSE(applied);
    for (const wxString& box : qvtest::g_boxes)
        ADD_FAILURE() << "also said: " << box.utf8_string();
    std::vector<wxString> failures;
    for (const wxString& m : messages)
        if (m.Contains("could not be saved"))
            failures.push_back(m);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].Contains("VariableTable.txt")) << failures[0].utf8_string();
}
