// The tool dialogs under the test's X server, driven through their handlers
// on a configuration of the test: tool data, tool list with its export and
// the tool changer move, tool change and tool selection.
#include "gui/widgets/mytextctrl.h"
#include "gui/tools/selecttooldialog.h"
#include "gui/tools/toolchangedialog.h"
#include "gui/tools/tooldialog.h"
#include "gui/tools/toollistdialog.h"
#include "config/formatting.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/common/screenshot.h"
#include "tests/gui/machine/guitest.h"
#include "tests/gui/mainframe/layoutcheck.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>

#include <deque>
#include <functional>

using gtest_machine::ModalScript;

namespace {

// Runs the tool dialogs against a fresh configuration whose tool table, machine type and current
// tool are globals. Tests fill these first and build the dialog afterwards, since titles, columns
// and preselected rows are settled by then. Handlers are called directly, while questions, file
// choices, the tool editor and machine commands go to test doubles that record the call or return
// a prepared answer. The results are read back from the dialog, the tool table, the machine state
// or the recorded commands.
ToolRecord Tool(int number, int place, int type = 1, double dia1 = 6, double len1 = 20, const char* name = "")
{
    ToolRecord r;
    r.number = number;
    r.place = place;
    r.type = type;
    r.dia1 = dia1;
    r.len1 = len1;
    r.name = name;
    return r;
}

class ToolDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gtest_machine::OpenConfiguration();
        // Type 0 gives the dialogs their tool wording; the tests for materials switch to 5 or 6.
        GetGeneralParams().MachineType = 0;
        RealState().SetCurrTool(0, 0, 0);
        SetCurrentState(&RealState());
    }
    void TearDown() override
    {
        // Set back here and not in the tests, so that it also happens when an ASSERT leaves a test
        // early.
        GetGeneralParams().MachineType = 0;
        gtest_machine::CloseConfiguration();
    }
    static void Type(myTextCtrl* field, const wxString& text)
    {
        field->SetValue(text); // raises the text event like typing
    }
    qvtest::TempDir dir;
};

// --- tool data -------------------------------------------------------------------

TEST_F(ToolDialogsTest, AutomaticNameFollowsTheSummary)
{
    // The record has an empty name, so the dialog starts with the automatic name ticked and builds
    // it from type, diameter and length.
    ToolDialog d(nullptr, Tool(1, 0));
    EXPECT_EQ(d.GetTitle(), wxString("Tool Data"));
    EXPECT_TRUE(d.autoName->GetValue());
    EXPECT_EQ(d.name->GetValue(), wxString("end mill D=6.0 L=20.0"));
    Type(d.property[0], "8");
    EXPECT_EQ(d.name->GetValue(), wxString("end mill D=8.0 L=20.0"));
    // The row number equals the tool type: row 2 comes back as type 2 in the record read below.
    // Setting the state raises the selection event, which renews the name.
    d.typeList->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED); // "drill"
    EXPECT_EQ(d.name->GetValue(), wxString("drill D=8.0 L=20.0"));
    // Fields outside the summary leave the name.
    Type(d.property[3], "5");
    Type(d.property[5], "1200");
    EXPECT_EQ(d.name->GetValue(), wxString("drill D=8.0 L=20.0"));
    qvtest::SaveScreenshot(&d, "tool_data");
    // Typing a name ends the automatic name; ticking it brings it back.
    Type(d.name, "my drill");
    EXPECT_FALSE(d.autoName->GetValue());
    // With the automatic name off, a new diameter must not overwrite the typed name. It shows up
    // only after the box is ticked again, as D=9.0.
    Type(d.property[0], "9");
    EXPECT_EQ(d.name->GetValue(), wxString("my drill"));
    // SetValue raises no event for a checkbox, so the click handler is called by hand below.
    d.autoName->SetValue(true);
    wxCommandEvent click(wxEVT_CHECKBOX);
    d.OnAutoNameClick(click);
    EXPECT_EQ(d.name->GetValue(), wxString("drill D=9.0 L=20.0"));
    ToolRecord out;
    d.GetTool(out);
    EXPECT_EQ(out.type, 2);
    EXPECT_EQ(out.dia1, 9);
    EXPECT_EQ(out.defaultF, 1200);

    // A named tool that is not its summary keeps its name.
    ToolDialog named(nullptr, Tool(2, 0, 1, 6, 20, "roughing"));
    EXPECT_FALSE(named.autoName->GetValue());
    EXPECT_EQ(named.name->GetValue(), wxString("roughing"));
}

TEST_F(ToolDialogsTest, MaterialSummariesAndTakeBack)
{
    ToolRecord steel = Tool(3, -1, 15);
    steel.material = "Steel";
    steel.dia2 = 10;
    steel.pressure = 3500;
    steel.defaultS = 300;
    steel.maxRpm = 777;
    // Has to be set before the dialog is built, which then shows the record as a material instead
    // of a tool.
    GetGeneralParams().MachineType = 6;
    {
        ToolDialog d(nullptr, steel);
        EXPECT_EQ(d.GetTitle(), wxString("Material properties"));
        EXPECT_EQ(d.GetSummary(), wxString("Steel H=10.0 P=3500.0 S=300.0"));
        // Property 7 is the material. Once it is emptied, the summary falls back to the name of
        // the type, "beam / jet".
        Type(d.property[7], "");
        EXPECT_EQ(d.GetSummary(), wxString("beam / jet H=10.0 P=3500.0 S=300.0"));
        qvtest::SaveScreenshot(&d, "material_properties");
    }
    // The same record reads differently on this machine type: the pressure is gone from the
    // summary and defaultS is shown as a current, 45.000000A.
    GetGeneralParams().MachineType = 5;
    steel.dia2 = 1.5;
    steel.defaultS = 45;
    ToolDialog d(nullptr, steel);
    EXPECT_EQ(d.GetSummary(), wxString("Steel H=1.5 45.000000A"));
    ToolRecord out;
    d.GetTool(out);
    // The 777 set above does not survive: for this machine type the speed limit comes back as 0.
    EXPECT_EQ(out.maxRpm, 0);
    EXPECT_EQ(out.material, wxString("Steel"));
    EXPECT_EQ(out.place, -1); // "any place" survives
    GetGeneralParams().MachineType = 0;
    // Type 25 cannot be shown on this machine and comes back as 0, but the material and the
    // orientation pass through unchanged.
    ToolRecord odd = Tool(4, 0, 25);
    odd.material = "kept";
    odd.toolOrient = 9;
    ToolDialog other(nullptr, odd);
    other.GetTool(out);
    EXPECT_EQ(out.type, 0);
    EXPECT_EQ(out.material, wxString("kept"));
    EXPECT_EQ(out.toolOrient, 9);
}

TEST_F(ToolDialogsTest, AnyPlaceSurvivesLeavingThePlaceField)
{
    ToolDialog d(nullptr, Tool(5, -1));
    // Sends the focus event straight to the field, so the check on leaving it runs without the
    // window really having the focus.
    auto leave = [](myTextCtrl* f) {
        wxFocusEvent ev(wxEVT_KILL_FOCUS, f->GetId());
        ev.SetEventObject(f);
        f->GetEventHandler()->ProcessEvent(ev);
    };
    EXPECT_EQ(d.place->GetValue(), wxString("-1"));
    leave(d.place);
    EXPECT_EQ(d.place->GetValue(), wxString("-1"));
    // Values below -1 are raised to -1, the lowest place allowed, which stands for any place.
    d.place->ChangeValue("-7");
    leave(d.place);
    EXPECT_EQ(d.place->GetValue(), wxString("-1"));
    // An empty number turns into 1 on leaving the field, so the tool never ends up without one.
    d.number->ChangeValue("");
    leave(d.number);
    EXPECT_EQ(d.number->GetValue(), wxString("1"));
    ToolRecord out;
    d.place->ChangeValue("-1");
    d.GetTool(out);
    EXPECT_EQ(out.place, -1);
}

// --- tool list ---------------------------------------------------------------------

class TestToolList : public ToolListDialog {
public:
    // The base class gets these callbacks before the members they write to are constructed. They
    // may be stored during construction but not called until it is over.
    TestToolList()
        : ToolListDialog(
              nullptr, [this](const wxString& line) { mdi.push_back(line); }, [this](double v) { var0 = v; })
    {
    }
    // Stands in for the tool data dialog: true means OK. With no function set, editing counts as
    // cancelled.
    std::function<bool(ToolRecord&)> edit;
    // Answers to the overwrite question, used from the front. When they run out the answer is No,
    // which ends the operation; Cancel would open the editor again and could go round for ever.
    std::deque<int> answers;
    std::vector<wxString> told, mdi;
    int questions = 0;
    // Starts at a value that is neither a tool number nor a place used here, so a move that sets
    // nothing is noticed.
    double var0 = -99;
    wxString csvPath;

    void Select(int row)
    {
        // The state is set for the list and the handler is called as well, so the dialog knows its
        // row whether or not the control sends its own event.
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxListEvent ev(wxEVT_LIST_ITEM_SELECTED, list->GetId());
        ev.m_itemIndex = row;
        OnToolSelected(ev);
    }
    void Press(void (ToolListDialog::*handler)(wxCommandEvent&))
    {
        wxCommandEvent ev(wxEVT_BUTTON);
        (this->*handler)(ev);
    }

protected:
    bool EditTool(ToolRecord& r) override { return edit && edit(r); }
    int AskOverwrite() override
    {
        ++questions;
        int a = answers.empty() ? wxID_NO : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return a;
    }
    void Tell(const wxString& m, const wxString&) override { told.push_back(m); }
    bool ChooseCsvFile(wxString& p) override
    {
        p = csvPath;
        // An empty path counts as a cancelled file choice.
        return !p.empty();
    }
};

// Packs number and place into one value in table order: tool 5 at place 12 gives 512. This is
// clear only for places from 0 to 99.
std::vector<int> Numbers()
{
    std::vector<int> n;
    ToolRecord r;
    for (bool more = GetToolTable().GetFirst(r); more; more = GetToolTable().GetNext(r))
        n.push_back(r.number * 100 + r.place);
    return n;
}

TEST_F(ToolDialogsTest, ToolListAddEditRemove)
{
    {
        TestToolList d;
        EXPECT_EQ(d.list->GetColumnCount(), 14);
        EXPECT_FALSE(d.editButton->IsEnabled());
        ToolRecord seen;
        d.edit = [&](ToolRecord& r) {
            seen = r;
            return true;
        };
        d.Press(&ToolListDialog::OnAddTool);
        // With an empty table the proposal is tool 1 at place 0 of type 1.
        EXPECT_EQ(seen.number, 1);
        EXPECT_EQ(seen.place, 0);
        EXPECT_EQ(seen.type, 1);
    }
    // Removes the tool just added, so that the numbers below start from a known table with a gap
    // at 3.
    GetToolTable().Clear();
    for (int n : {1, 2, 4})
        GetToolTable().AddTool(Tool(n, 0));
    TestToolList d;
    d.Select(1);
    EXPECT_TRUE(d.editButton->IsEnabled());
    ToolRecord seen;
    d.edit = [&](ToolRecord& r) {
        seen = r;
        return true;
    };
    d.Press(&ToolListDialog::OnAddTool);
    EXPECT_EQ(seen.number, 3); // a copy of tool 2 with the free number
    EXPECT_EQ(Numbers(), (std::vector<int>{100, 200, 300, 400}));
    // The rebuilt list has no selection any more.
    EXPECT_FALSE(d.editButton->IsEnabled());
    EXPECT_EQ(d.list->m_selectedRow, -1);

    // Adding an existing number asks: Cancel edits again, No ends, Yes replaces.
    int edits = 0;
    // The edit turns every proposal into tool 4, which already exists, so each round leads to the
    // overwrite question.
    d.edit = [&](ToolRecord& r) {
        ++edits;
        r.number = 4;
        r.name = "new four";
        return true;
    };
    // Cancel goes back to the editor and No then gives up, which makes two edits and two questions
    // for one press of the button.
    d.answers = {wxID_CANCEL, wxID_NO};
    d.Press(&ToolListDialog::OnAddTool);
    EXPECT_EQ(edits, 2);
    EXPECT_EQ(d.questions, 2);
    d.answers = {wxID_YES};
    d.Press(&ToolListDialog::OnAddTool);
    ToolRecord four;
    ASSERT_TRUE(GetToolTable().GetTool(four, 4, 0));
    EXPECT_EQ(four.name, wxString("new four"));

    // Editing tool 1 into tool 2 asks first too; No keeps both.
    d.Select(0);
    d.edit = [](ToolRecord& r) {
        r.number = 2;
        return true;
    };
    d.answers = {wxID_NO};
    d.Press(&ToolListDialog::OnEdit);
    EXPECT_EQ(Numbers(), (std::vector<int>{100, 200, 300, 400}));
    d.Select(0);
    // With Yes, tool 1 becomes tool 2 and takes the place of the old one, so the table shrinks
    // from four records to three.
    d.answers = {wxID_YES};
    d.Press(&ToolListDialog::OnEdit);
    EXPECT_EQ(Numbers(), (std::vector<int>{200, 300, 400}));
    // Editing without changing number and place asks nothing.
    const int before = d.questions;
    d.Select(0);
    d.edit = [](ToolRecord& r) {
        r.name = "renamed";
        return true;
    };
    d.Press(&ToolListDialog::OnEdit);
    EXPECT_EQ(d.questions, before);
    d.Select(0);
    d.Press(&ToolListDialog::OnRemove);
    EXPECT_EQ(Numbers(), (std::vector<int>{300, 400}));
    qvtest::SaveScreenshot(&d, "tool_list");
}

TEST_F(ToolDialogsTest, ToolListMoveAtcAndExport)
{
    GetToolTable().AddTool(Tool(5, 0));
    GetToolTable().AddTool(Tool(5, 12));
    qvtest::WriteFile(std::filesystem::path(Paths::GetMacroDir().utf8_string()) / "M61.txt", "M61 macro\n");
    TestToolList d;
    EXPECT_TRUE(d.atcButton->IsShown());
    // Without a selection only the message appears; no command may go out.
    d.Press(&ToolListDialog::OnMoveAtc);
    EXPECT_EQ(d.told, std::vector<wxString>{"No tool selected."});
    d.Select(0);
    d.Press(&ToolListDialog::OnMoveAtc);
    // Place 0 sends the tool number, 5. The second record has a place of its own, so its 12 is
    // sent instead.
    EXPECT_EQ(d.var0, 5);
    d.Select(1);
    d.Press(&ToolListDialog::OnMoveAtc);
    EXPECT_EQ(d.var0, 12);
    EXPECT_EQ(d.mdi, (std::vector<wxString>{"M61", "M61"}));

    d.csvPath = wxString::FromUTF8((dir / "tools.csv").string());
    d.Press(&ToolListDialog::OnSaveCsv);
    // The second record starts a new line after CR LF, with type 1, number 5 and place 12, and the
    // sizes are written with two decimals.
    EXPECT_NE(qvtest::ReadFile(dir / "tools.csv").find("\r\n;1;5;12;6.00;20.00;"), std::string::npos);
    d.csvPath = wxString::FromUTF8((dir / "nowhere" / "tools.csv").string());
    d.Press(&ToolListDialog::OnSaveCsv);
    // The first message is the one from the move without a selection, so the export that worked
    // has told nothing.
    ASSERT_EQ(d.told.size(), 2u);
    EXPECT_TRUE(d.told[1].StartsWith("Could not open file " + d.csvPath));

    // Set before the list is built, as the title, the headings and the changer button depend on
    // it. The button is hidden although the M61 macro is still there.
    GetGeneralParams().MachineType = 5;
    TestToolList materials;
    EXPECT_EQ(materials.GetTitle(), wxString("Material List"));
    EXPECT_FALSE(materials.atcButton->IsShown());
    EXPECT_EQ(materials.list->GetColumnCount(), 14);
    wxListItem head;
    head.SetMask(wxLIST_MASK_TEXT);
    materials.list->GetColumn(4, head);
    EXPECT_EQ(head.GetText(), wxString("Kerf"));
}

// --- tool change and tool selection ----------------------------------------------

struct FakeActions : ToolChangeActions {
    // Tests clear this to act as a user or machine that refuses the homing check.
    bool homed = true;
    std::vector<wxString> lines, told;
    // The preview starts at -1, so even a preview of tool 0 would show as a call.
    int numberOnly = 0, preview = -1;
    bool CheckHoming() override { return homed; }
    void ExecuteMdiCommand(const wxString& line) override { lines.push_back(line); }
    void ChangeNumberOnly() override { ++numberOnly; }
    void SetPreviewTool(int n) override { preview = n; }
    void Tell(const wxString& m) override { told.push_back(m); }
};

TEST_F(ToolDialogsTest, ToolChangeListAndModes)
{
    {
        ToolChangeDialog empty(nullptr);
        // The list always begins with a row for no tool. With an empty table it is the only row
        // and is selected, giving number 0 and place 0.
        EXPECT_EQ(empty.list->GetItemCount(), 1);
        EXPECT_EQ(empty.list->m_selectedRow, 0);
        int n = -1, p = -1;
        EXPECT_TRUE(empty.list->GetSelectedTool(n, p));
        EXPECT_EQ(n, 0);
        EXPECT_EQ(p, 0);
    }
    GetToolTable().AddTool(Tool(1, 0));
    GetToolTable().AddTool(Tool(3, 5, 0, 6.25, 42));
    // The current place is -1 while the record has place 5. The row is still found by its number,
    // and it is row 2 because row 0 means no tool.
    RealState().SetCurrTool(3, -1, 0);
    GetGeneralParams().ToolChangeMode = 2;
    ToolChangeDialog d(nullptr);
    EXPECT_EQ(d.list->m_selectedRow, 2);
    // Decimals are shown as needed but at least one: 6.25 stays, 6 becomes "6.0".
    EXPECT_EQ(d.list->GetItemText(2, 4), wxString("6.25"));
    EXPECT_EQ(d.list->GetItemText(1, 4), wxString("6.0"));
    EXPECT_EQ(d.list->GetItemText(0, 3), wxString("no tool (T0, ejected)"));
    EXPECT_EQ(d.mode->GetSelection(), 2);
    qvtest::SaveScreenshot(&d, "tool_change");
    // Ticked first so that choosing mode 2 has something to clear. Going back to mode 0 does not
    // tick it again.
    d.measure->SetValue(true);
    d.mode->SetSelection(2);
    wxCommandEvent ev(wxEVT_CHOICE);
    d.OnModeSelected(ev);
    EXPECT_FALSE(d.measure->GetValue());
    d.mode->SetSelection(0);
    d.OnModeSelected(ev);
    EXPECT_FALSE(d.measure->GetValue());
    // A mode without an entry in the choice leaves nothing selected instead of falling back to the
    // first entry.
    GetGeneralParams().ToolChangeMode = 7;
    ToolChangeDialog none(nullptr);
    EXPECT_EQ(none.mode->GetSelection(), wxNOT_FOUND);
    GetGeneralParams().ToolChangeMode = 0;
}

TEST_F(ToolDialogsTest, CarryingOutAToolChange)
{
    GetToolTable().AddTool(Tool(3, 5, 1, 6, 42));
    MachineState& state = RealState();
    FakeActions a;
    // No row selected: nothing happens.
    EXPECT_FALSE(CarryOutToolChange(ToolChangeChoice{}, a, state, state));
    // Automatic change while the changer state is unknown: refused before
    // anything is recorded.
    state.SetCurrTool(1, 0, 0);
    // Variable 940 at 0 means the state of the changer is not known. Mode 1, the automatic change,
    // is refused then, with one message and with tool 1 still recorded as current.
    state.SetVar(940, 0);
    ToolChangeChoice c;
    c.haveRow = true;
    c.number = 3;
    c.place = 5;
    c.mode = 1;
    c.measure = true;
    EXPECT_FALSE(CarryOutToolChange(c, a, state, state));
    EXPECT_EQ(a.told.size(), 1u);
    EXPECT_EQ(state.GetToolNumber(), 1);
    EXPECT_TRUE(a.lines.empty());
    // Homing refused: nothing either.
    a.homed = false;
    c.mode = 0;
    EXPECT_FALSE(CarryOutToolChange(c, a, state, state));
    a.homed = true;
    // Manual change with measuring.
    EXPECT_TRUE(CarryOutToolChange(c, a, state, state));
    // Mode 0 sends M66 for the manual change, and the measuring, G79, comes after it because it
    // needs the new tool in place.
    EXPECT_EQ(a.lines, (std::vector<wxString>{"M66", "G79"}));
    EXPECT_EQ(state.GetToolNumber(), 3);
    EXPECT_EQ(state.GetToolPlace(), 5);
    // The new tool must be found under the axis letters T and P too, not only through the tool
    // getters.
    EXPECT_EQ(state.GetAxisVar('T'), 3);
    EXPECT_EQ(state.GetAxisVar('P'), 5);
    EXPECT_EQ(a.preview, 3);
    // "change number only" marks the changer state known.
    c.mode = 2;
    c.measure = false;
    EXPECT_TRUE(CarryOutToolChange(c, a, state, state));
    // This mode goes through its own action and not through an MDI line. It also sets variable 940
    // to 1, which opens the way for the next step.
    EXPECT_EQ(a.numberOnly, 1);
    EXPECT_EQ(state.GetVar(940), 1);
    c.mode = 1;
    // The same automatic change that was refused at the start now goes through and sends M6.
    EXPECT_TRUE(CarryOutToolChange(c, a, state, state));
    EXPECT_EQ(a.lines.back(), wxString("M6"));
}

TEST_F(ToolDialogsTest, NumberOnlyRunsM6WithTheChangeIgnored)
{
    struct Recorder : BackEnd {
        std::vector<wxString> seen;
        void RunMdi(const wxString& text) override
        {
            // Mode and flag are noted at the moment the command arrives, since the flag is already
            // cleared when the call returns.
            seen.push_back(text + " mode " + IntToString(GetGeneralParams().ToolChangeMode) + " number only " +
                           IntToString(GetGeneralParams().NumberOnlyChange));
        }
        void RequestWaitStop() override { seen.push_back("wait"); }
    } backEnd;
    // Automatic change is configured on purpose: the M6 must see mode 1 unchanged and the flag at
    // 1, which makes it skip the movement.
    GetGeneralParams().ToolChangeMode = 1;
    EXPECT_EQ(ChangeToolNumberOnly(backEnd), NumberOnlyResult::Done);
    // No wait for standstill is sent: the window does not wait on it.  The
    // configured mode stays; the M6 alone ignores the change.
    EXPECT_EQ(backEnd.seen, (std::vector<wxString>{"M6 mode 1 number only 1"}));
    EXPECT_EQ(GetGeneralParams().ToolChangeMode, 1);
    // This machine never interpreted the M6: taken back once it is idle.
    EXPECT_EQ(GetGeneralParams().NumberOnlyChange, 0);
    GetGeneralParams().ToolChangeMode = 0;
}

TEST_F(ToolDialogsTest, SelectToolPreselectsTheCurrentTool)
{
    {
        SelectToolDialog empty(nullptr);
        EXPECT_EQ(empty.list->GetItemCount(), 1);
        EXPECT_EQ(empty.GetToolNumber(), 0);
    }
    GetToolTable().AddTool(Tool(2, 0));
    GetToolTable().AddTool(Tool(7, -1));
    // Tool 7 is current at place 3, while its record says any place, -1. The number alone decides
    // which row is preselected.
    RealState().SetCurrTool(7, 3, 0);
    SelectToolDialog d(nullptr);
    EXPECT_EQ(d.list->m_selectedRow, 2);
    EXPECT_EQ(d.GetToolNumber(), 7);
    EXPECT_EQ(d.list->GetItemText(2, 2), wxString("-1"));
    qvtest::SaveScreenshot(&d, "select_tool");
    wxListEvent ev(wxEVT_LIST_ITEM_DESELECTED, d.list->GetId());
    // Once the row is deselected the dialog answers 0, the same as for no tool.
    d.OnToolDeselected(ev);
    EXPECT_EQ(d.GetToolNumber(), 0);
    ModalScript script({[&] { d.EndModal(wxID_CANCEL); }});
    EXPECT_EQ(d.ShowModal(), wxID_CANCEL);
}

// The tool list and both pick lists show every column whole, headings and
// longest values, without a scroll bar to reach the last one, and each
// dialog fits the smallest screen (1024 x 768) as on the largest.
TEST_F(ToolDialogsTest, EveryColumnOfTheToolListsShowsWhole)
{
    GetToolTable().AddTool(Tool(1, 0, 1, 6, 20, "End mill"));
    // The many decimals and the long name make the widest cells, so columns sized only by their
    // headings would be caught.
    GetToolTable().AddTool(Tool(12, 5, 2, 12.345678, 123.456789, "Ball nose cutter 12 mm"));
    RealState().SetCurrTool(12, 5, 0);
    TestToolList list;
    ToolChangeDialog change(nullptr);
    SelectToolDialog select(nullptr);
    // All three dialogs are built after the table is filled, so each one can size its columns to
    // these values.
    const std::pair<wxDialog*, wxListCtrl*> dialogs[] = {
        {&list, list.list}, {&change, change.list}, {&select, select.list}};
    const char* names[] = {"tool_list_columns", "tool_change_columns", "select_tool_columns"};
    for (int i = 0; i < 3; ++i) {
        auto [dialog, control] = dialogs[i];
        SCOPED_TRACE(names[i]);
        // Shown without a modal loop, so that the layout is done before the widths are measured.
        dialog->Show();
        qvtest::SaveScreenshot(dialog, names[i]);
        std::vector<std::string> faults;
        // The helper gathers its findings in a vector, so one run reports all of them and not just
        // the first.
        qvtest::ListColumnFaults(control, faults);
        for (const std::string& f : faults)
            ADD_FAILURE() << f;
        // The longest name and number show whole in their columns.
        for (int c : {3, 4}) {
            int widest = 0;
            for (int r = 0; r < control->GetItemCount(); ++r)
                widest = std::max(widest, control->GetTextExtent(control->GetItemText(r, c)).x);
            EXPECT_GE(control->GetColumnWidth(c), widest) << "column " << c;
        }
        EXPECT_LE(dialog->GetSize().x, 1024);
        EXPECT_LE(dialog->GetSize().y, 768);
        // Hidden again so that it does not lie over the next dialog in its screenshot.
        dialog->Hide();
    }
}

} // namespace
