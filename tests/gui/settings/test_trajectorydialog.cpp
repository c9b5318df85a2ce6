// The trajectory settings with the per-tool override dialog, driven through
// their handlers under the test's X server, on a configuration of the test.
#include "gui/widgets/mytextctrl.h"
#include "gui/settings/trajectorydialog.h"
#include "gui/tools/toolovrfsdialog.h"
#include "tests/common/screenshot.h"
#include "tests/gui/machine/guitest.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/stattext.h>

#include <functional>
#include <map>
#include <set>

using gtest_machine::ModalScript;

namespace {

// Exercises the trajectory settings dialog and the per-tool override dialog without a user. The
// fixture fills the global parameters and the tool table before a dialog is built, because the
// dialog takes its list items from them. Each test then sets controls, calls the matching handler
// itself and compares the controls, the globals or the parameter files written to disk. The nested
// override dialog is replaced by a callback, so a double click runs to its end without a second
// modal loop.
ToolRecord Tool(int number, int place, const char* name, double f, double s)
{
    ToolRecord r;
    r.number = number;
    r.place = place;
    r.name = name;
    r.defaultF = f;
    r.defaultS = s;
    return r;
}

class TestTrajectoryDialog : public TrajectoryDialog {
public:
    // The lambda captures the rights by value, so a set passed as a temporary stays valid for as
    // long as the dialog asks for rights.
    explicit TestTrajectoryDialog(std::set<int> rights)
        : TrajectoryDialog(nullptr, [rights](int id) { return rights.count(id) > 0; })
    {
    }
    std::function<bool(ToolOvrFSDialog&)> onOverride;

protected:
    // Stands in for showing the override dialog: true counts as OK and false as Cancel. With no
    // callback set the answer is Cancel.
    bool RunToolOverride(ToolOvrFSDialog& d) override { return onOverride ? onOverride(d) : false; }
};

// This one general right is enough for the whole dialog, including the tool override. The narrower
// rights are tried in SelectAllAndRights.
const std::set<int> kAll = {RightTrajectory};

class TrajectoryDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gtest_machine::OpenConfiguration();
        GeneralParams& gp = GetGeneralParams();
        gp.MaxS = 24000;
        gp.DefaultFeed = 800;
        gp.TrajectTol = 0.05;
        gp.ReplaceFby = 1200;
        gp.ReplaceSby = 9000;
        gp.DefaultRotDia = 40;
        // With -1 no axis is mapped to the drum, so the drum note stays empty until a test sets an
        // axis.
        GetMachineParams().DrumAxis = -1;
        ToolTable& t = GetToolTable();
        t.AddTool(Tool(1, 0, "end mill", 1500, 18000));
        // The feed of 0.5 is below 1 on purpose: the override dialog then offers DefaultFeed, 800,
        // instead. Tool 2 also exists twice, at places 3 and 5, so four records give three list
        // items.
        t.AddTool(Tool(2, 3, "drill", 0.5, 0));
        t.AddTool(Tool(2, 5, "drill twin", 700, 100));
        t.AddTool(Tool(4, 0, "V-tip", 900, 20000));
        // Only tool 4 starts with an override, which is why its list text alone ends in a value,
        // S=20000.
        t.SetOverrideS(4, true);
    }
    void TearDown() override { gtest_machine::CloseConfiguration(); }
    // Setting a wxCheckBox from code raises no event, so the handler is called by hand afterwards.
    // The event carries no state, which means the handler has to read the box, and the value must
    // be set first.
    void Click(wxCheckBox* box, bool value, void (TrajectoryDialog::*handler)(wxCommandEvent&),
               TrajectoryDialog& d)
    {
        box->SetValue(value);
        wxCommandEvent ev(wxEVT_CHECKBOX);
        (d.*handler)(ev);
    }
    wxString Stored(const char* key)
    {
        // A new ParaFile is opened on each call, so the result is what is on disk and not what the
        // globals hold. A file that does not open gives an empty string.
        ParaFile f(ParaFile::FindReplace);
        wxString v;
        if (f.Open(Paths::GetParameterDir() + "/ParameterTable.txt"))
            f.GetEntry(key, v);
        return v;
    }
    qvtest::TempDir dir;
};

TEST_F(TrajectoryDialogTest, ToolItemTexts)
{
    // The values are rounded to whole numbers: 1499.6 becomes 1500 and 18000.2 becomes 18000. The
    // separating spaces stay when a value is left out, so the text without overrides ends in two
    // spaces.
    struct Case {
        bool f, s;
        const char* text;
    } cases[] = {{false, false, "T7 cutter  "},
                 {true, false, "T7 cutter F=1500 "},
                 {false, true, "T7 cutter  S=18000"},
                 {true, true, "T7 cutter F=1500 S=18000"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatToolItem(Tool(7, 0, "cutter", 1499.6, 18000.2), c.f, c.s), wxString(c.text));
}

TEST_F(TrajectoryDialogTest, ListLoadingAndDrumConversions)
{
    // The table's selected flag is the opposite of the check mark: tool 4 is selected here and its
    // item comes up unticked, while the others are ticked. One unticked item is enough to leave
    // the select-all box clear.
    GetToolTable().SetSelected(4, true);
    GetMachineParams().DrumAxis = 2;
    TestTrajectoryDialog d(kAll);
    ASSERT_EQ(d.toolList->GetCount(), 3u); // one item per tool number
    EXPECT_EQ(d.toolList->GetString(1), wxString("T2 drill  "));
    EXPECT_EQ(d.toolList->GetString(2), wxString("T4 V-tip  S=20000"));
    EXPECT_TRUE(d.toolList->IsChecked(0));
    EXPECT_FALSE(d.toolList->IsChecked(2));
    EXPECT_FALSE(d.selectAll->GetValue());

    d.LoadValues();
    EXPECT_EQ(d.tolerance->GetValue(), wxString("0.05"));
    // The radius comes from DefaultRotDia: 40 / 2 gives 20.0.
    EXPECT_EQ(d.radius->GetValue(), wxString("20.0"));
    EXPECT_EQ(d.replaceMode->GetSelection(), 1);
    EXPECT_FALSE(d.WasChanged());
    // Each row edits one field and expects the other two to follow. A diameter of 100 gives the
    // radius 50.0 and the circumference 314.159265359; a circumference of 100 gives the diameter
    // 100 / pi = 31.830988618. The edited field keeps the text as typed, "10" and not "10.0", so
    // the cursor is not disturbed by reformatting.
    struct Case {
        myTextCtrl* field;
        void (TrajectoryDialog::*handler)(wxCommandEvent&);
        const char* text;
        const char *dia, *rad, *circ;
    } cases[] = {{d.diameter, &TrajectoryDialog::OnDiameterText, "100", "100", "50.0", "314.159265359"},
                 {d.radius, &TrajectoryDialog::OnRadiusText, "10", "20.0", "10", "62.831853072"},
                 {d.circumference, &TrajectoryDialog::OnCircumferenceText, "100", "31.830988618", "15.915494309",
                  "100"}};
    for (const Case& c : cases) {
        // ChangeValue raises no text event, so the handler runs just once, through the call below.
        c.field->ChangeValue(c.text);
        wxCommandEvent ev(wxEVT_TEXT);
        (d.*c.handler)(ev);
        EXPECT_EQ(d.diameter->GetValue(), wxString(c.dia));
        EXPECT_EQ(d.radius->GetValue(), wxString(c.rad));
        EXPECT_EQ(d.circumference->GetValue(), wxString(c.circ));
    }
    EXPECT_TRUE(d.WasChanged());
    // Text that is no number leaves the other fields.
    d.diameter->ChangeValue("x");
    wxCommandEvent ev(wxEVT_TEXT);
    d.OnDiameterText(ev);
    // This is still the radius from the last table row, where the circumference was 100.
    EXPECT_EQ(d.radius->GetValue(), wxString("15.915494309"));

    EXPECT_TRUE(d.drumNote->GetLabel().empty());
    Click(d.drumBox, true, &TrajectoryDialog::OnDrumEngraving, d);
    EXPECT_EQ(d.drumNote->GetLabel(), wxString("(X is mapped to B)"));
    // The note is worked out from the global axis only when asked, so each change of DrumAxis
    // needs its own update call. Axis 2 reads as X to B, axis 0 as Y to A, and -1 clears the note
    // although the box is still ticked.
    GetMachineParams().DrumAxis = 0;
    d.UpdateDrumNote();
    EXPECT_EQ(d.drumNote->GetLabel(), wxString("(Y is mapped to A)"));
    GetMachineParams().DrumAxis = -1;
    d.UpdateDrumNote();
    EXPECT_TRUE(d.drumNote->GetLabel().empty());
    d.notebook->SetSelection(0);
    qvtest::SaveScreenshot(&d, "trajectory_settings");
    d.notebook->SetSelection(1);
    qvtest::SaveScreenshot(&d, "trajectory_settings_drum");
}

TEST_F(TrajectoryDialogTest, OkStoresCancelEndsTheReplacement)
{
    // Both flags are set beforehand so that the cancel has something to end. It clears them in
    // memory and on disk, while the replacement feed of 1200 is kept.
    GetGeneralParams().DoReplaceF = true;
    GetGeneralParams().ReplacePerm = true;
    {
        TestTrajectoryDialog d(kAll);
        ModalScript script({[&] { d.EndModal(wxID_CANCEL); }});
        d.ShowModal();
        EXPECT_FALSE(d.WasChanged());
    }
    EXPECT_FALSE(GetGeneralParams().DoReplaceF);
    EXPECT_FALSE(GetGeneralParams().ReplacePerm);
    EXPECT_EQ(Stored("ReplacePerm"), wxString("0"));
    EXPECT_EQ(Stored("ReplaceFby"), wxString("1200.0"));

    TestTrajectoryDialog d(kAll);
    std::map<int, bool> shown;
    ModalScript script({[&] {
        EXPECT_FALSE(d.WasChanged()); // loading does not count
        d.tolerance->ChangeValue("0.1");
        d.replaceF->ChangeValue("abc");
        d.replaceFBox->SetValue(true);
        // Entry 0 of the choice is the permanent replacement: after OK it is found as ReplacePerm
        // = true.
        d.replaceMode->SetSelection(0);
        d.toolList->Check(0, false);
        wxCommandEvent toggle(wxEVT_CHECKLISTBOX);
        d.OnToolChecked(toggle);
        // Values set from code raise no events, and the tool check handler does not count as a
        // change either. OK has to store them all the same.
        EXPECT_FALSE(d.WasChanged());
        d.EndModal(wxID_OK);
    }});
    EXPECT_EQ(d.ShowModal(), wxID_OK);
    // The check marks are handed over after the dialog has ended, once per tool number. The
    // unticked tool 1 is reported as not visible and becomes selected in the table.
    d.ApplyToolSelection([&](int tool, bool visible) { shown[tool] = visible; });
    EXPECT_EQ(shown, (std::map<int, bool>{{1, false}, {2, true}, {4, true}}));
    const GeneralParams& gp = GetGeneralParams();
    EXPECT_DOUBLE_EQ(gp.TrajectTol, 0.1);
    EXPECT_EQ(gp.ReplaceFby, 0); // no number stores 0
    EXPECT_TRUE(gp.DoReplaceF);
    EXPECT_TRUE(gp.ReplacePerm);
    EXPECT_TRUE(GetToolTable().IsSelected(1));
    EXPECT_TRUE(GetToolTable().GetOverrideS(4));
    EXPECT_EQ(Stored("TrajectTol"), wxString("0.1"));
    ParaFile tools(ParaFile::FindReplace);
    ASSERT_TRUE(tools.Open(Paths::GetParameterDir() + "/ToolTable.txt"));
    wxString count;
    EXPECT_TRUE(tools.GetEntry("numTools", count));
    // The file counts records, not list items: both entries of tool 2 are included.
    EXPECT_EQ(count, wxString("4"));
}

TEST_F(TrajectoryDialogTest, SelectAllAndRights)
{
    {
        TestTrajectoryDialog d(kAll);
        // Unlike a single check mark, clearing the select-all box does count as a change.
        Click(d.selectAll, false, &TrajectoryDialog::OnSelectAll, d);
        for (unsigned i = 0; i < d.toolList->GetCount(); ++i)
            EXPECT_FALSE(d.toolList->IsChecked(i));
        EXPECT_TRUE(d.WasChanged());
    }
    TestTrajectoryDialog d({RightTrajectoryCV, RightTrajectoryReplaceS});
    EXPECT_TRUE(d.cvBox->IsEnabled());
    EXPECT_TRUE(d.tolerance->IsEnabled());
    EXPECT_TRUE(d.replaceSBox->IsEnabled());
    EXPECT_FALSE(d.replaceFBox->IsEnabled());
    EXPECT_FALSE(d.replaceF->IsEnabled());
    EXPECT_FALSE(d.drumBox->IsEnabled());
    EXPECT_FALSE(d.toolList->IsEnabled());
    EXPECT_FALSE(d.selectAll->IsEnabled());
    EXPECT_TRUE(d.replaceMode->IsEnabled());
    EXPECT_TRUE(d.diameter->IsEnabled());
    // Without the tool assignment right a double click opens nothing.
    d.onOverride = [](ToolOvrFSDialog&) {
        ADD_FAILURE() << "no override dialog expected";
        return false;
    };
    // A row is selected first, so that the refusal comes from the right and not from an empty
    // selection.
    d.toolList->SetSelection(0);
    wxCommandEvent ev(wxEVT_LISTBOX_DCLICK);
    d.OnToolDoubleClick(ev);
}

TEST_F(TrajectoryDialogTest, PerToolOverrideStoresOnlyTickedValues)
{
    TestTrajectoryDialog d(kAll);
    // Unticked beforehand, so that the tick found later must come from accepting the override.
    d.toolList->Check(1, false);
    d.toolList->SetSelection(1); // tool 2: the record at place 3 is found
    d.onOverride = [](ToolOvrFSDialog& o) {
        EXPECT_EQ(o.ID_STATICTEXT2->GetLabel(), wxString("T2 drill"));
        EXPECT_EQ(o.ID_TEXTCTRL2->GetValue(), wxString("800.0")); // feed below 1: the default feed
        EXPECT_EQ(o.ID_TEXTCTRL3->GetValue(), wxString("0.0"));
        o.ID_CHECKBOX2->SetValue(true);
        o.ID_TEXTCTRL2->ChangeValue("650");
        o.ID_TEXTCTRL3->ChangeValue("1234"); // box clear: not taken
        qvtest::SaveScreenshot(&o, "tool_override");
        return true;
    };
    wxCommandEvent ev(wxEVT_LISTBOX_DCLICK);
    d.OnToolDoubleClick(ev);
    ToolRecord r;
    ASSERT_TRUE(GetToolTable().GetTool(r, 2, 3));
    EXPECT_EQ(r.defaultF, 650);
    EXPECT_EQ(r.defaultS, 0);
    EXPECT_EQ(d.toolList->GetString(1), wxString("T2 drill F=650 "));
    EXPECT_TRUE(d.toolList->IsChecked(1));
    EXPECT_TRUE(d.itemOverrideF[1]);
    // The flags reach the table only with OK.
    EXPECT_FALSE(GetToolTable().GetOverrideF(2));

    // Clearing both flags keeps the check mark and the values.
    d.toolList->SetSelection(2);
    d.onOverride = [](ToolOvrFSDialog& o) {
        EXPECT_TRUE(o.ID_CHECKBOX3->GetValue());
        o.ID_CHECKBOX3->SetValue(false);
        o.ID_TEXTCTRL3->ChangeValue("5");
        return true;
    };
    d.toolList->Check(2, true);
    // Clearing the spindle box drops S=20000 from the item text only. The typed 5 is not taken and
    // the record keeps 20000.
    d.OnToolDoubleClick(ev);
    EXPECT_EQ(d.toolList->GetString(2), wxString("T4 V-tip  "));
    EXPECT_TRUE(d.toolList->IsChecked(2));
    ASSERT_TRUE(GetToolTable().GetTool(r, 4, -1));
    EXPECT_EQ(r.defaultS, 20000);
    // Cancel changes nothing.
    d.onOverride = [](ToolOvrFSDialog& o) {
        o.ID_CHECKBOX3->SetValue(true);
        return false;
    };
    d.OnToolDoubleClick(ev);
    EXPECT_FALSE(d.itemOverrideS[2]);
}

TEST_F(TrajectoryDialogTest, OverrideDialogOfAnUnknownTool)
{
    ToolOvrFSDialog o(nullptr);
    // Tool 99 is not in the table, so the flags passed as true are ignored and the fields stay
    // empty. The same dialog can then be filled with a known tool.
    o.SetTool(99, true, true);
    EXPECT_EQ(o.ID_STATICTEXT2->GetLabel(), wxString("Tool"));
    EXPECT_FALSE(o.ID_CHECKBOX2->GetValue());
    EXPECT_TRUE(o.ID_TEXTCTRL2->GetValue().empty());
    o.SetTool(1, false, true);
    EXPECT_EQ(o.ID_TEXTCTRL2->GetValue(), wxString("1500.0"));
    EXPECT_TRUE(o.ID_CHECKBOX3->GetValue());
}

} // namespace
