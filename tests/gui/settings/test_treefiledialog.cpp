// The chooser of the predefined parameter sets over a defaults folder of
// the test, and the first-start import that uses it.
#include "gui/machine/parafiledialog.h"
#include "gui/settings/treefiledialog.h"
#include "tests/common/screenshot.h"
#include "tests/gui/machine/guitest.h"

#include <gtest/gtest.h>
#include <wx/button.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using gtest_machine::ModalScript;

namespace {

// Checks the tree of predefined parameter sets and the import that opens it, over a folder tree
// built anew for each test. ScanDir fills the tree, a selection decides whether OK is enabled and
// which path is kept, and OK ends the dialog with that path. The helpers turn the tree into a map
// from item path to item id, so the tests can select by name. The last test lets the import dialog
// open the chooser by itself and answers it from inside the modal loop.
class TreeFileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = dir / "config" / "defaults";
        fs::create_directories(root / "Mill" / "Small");
        fs::create_directories(root / "Laser");
        fs::create_directories(root / "Empty");
        fs::create_directories(root / "ADDONS" / "Hidden");
        // This set has real content because the import test chooses it. The other files hold a
        // single letter, as their names are all the tree tests look at.
        qvtest::WriteFile(root / "Default.ini", "[ToolList]\r\nnumTools=0\r\n");
        // The second dot checks that only the last extension is cut: the item reads "Router.big"
        // and its path still ends in "Router.big.ini".
        qvtest::WriteFile(root / "Mill" / "Router.big.ini", "x");
        qvtest::WriteFile(root / "Mill" / "Small" / "Desk.ini", "x");
        qvtest::WriteFile(root / "Mill" / "notes.txt", "x");
        qvtest::WriteFile(root / "ADDONS" / "Extra.ini", "x");
        qvtest::WriteFile(root / "Laser" / "Diode.ini", "x");
    }
    // Item texts by their path below the root ("Mill/Small/Desk").
    std::map<wxString, wxTreeItemId> Items(TreeFileDialog& d)
    {
        std::map<wxString, wxTreeItemId> items;
        wxTreeCtrl* t = d.GetTree();
        // A std::function is used because the lambda calls itself for each child.
        std::function<void(wxTreeItemId, const wxString&)> walk = [&](wxTreeItemId parent, const wxString& prefix) {
            // Each level needs its own cookie; sharing one would upset the loop over the parent's
            // children.
            wxTreeItemIdValue cookie;
            for (wxTreeItemId c = t->GetFirstChild(parent, cookie); c.IsOk(); c = t->GetNextChild(parent, cookie)) {
                const wxString path = prefix + t->GetItemText(c);
                items[path] = c;
                walk(c, path + "/");
            }
        };
        // The walk starts below the root item, so the name of the root folder is in none of the
        // paths.
        walk(t->GetRootItem(), "");
        return items;
    }
    void Select(TreeFileDialog& d, wxTreeItemId item)
    {
        d.GetTree()->SelectItem(item);
        // The handler is also called directly, so the result does not hang on how the platform
        // delivers the tree's own event.
        wxTreeEvent ev(wxEVT_TREE_SEL_CHANGED, d.GetTree(), item);
        d.OnSelectionChanged(ev);
    }
    qvtest::TempDir dir;
    fs::path root;
};

TEST_F(TreeFileDialogTest, TreeOfSetsAndTheChosenPath)
{
    TreeFileDialog d(nullptr);
    // The invalid item id stands for "no parent yet", which makes the scanned folder the root of
    // the tree.
    d.ScanDir(wxString::FromUTF8((dir / "config").string()), "defaults", wxTreeItemId());
    auto items = Items(d);
    for (const char* shown : {"Mill", "Mill/Small", "Mill/Small/Desk", "Mill/Router.big", "Laser", "Laser/Diode",
                              "Empty", "Default"})
        EXPECT_EQ(items.count(shown), 1u) << shown;
    // A text file is no set, and neither the ADDONS folder nor the set inside it may turn up, not
    // even moved to the top level.
    for (const char* hidden : {"ADDONS", "Mill/notes", "Extra"})
        EXPECT_EQ(items.count(hidden), 0u) << hidden;
    EXPECT_FALSE(d.GetOkButton()->IsEnabled());
    EXPECT_TRUE(d.GetPath().empty());

    const wxString rootPath = wxString::FromUTF8(root.string());
    Select(d, items["Mill/Router.big"]);
    EXPECT_TRUE(d.GetOkButton()->IsEnabled());
    EXPECT_EQ(d.GetPath(), rootPath + "/Mill/Router.big.ini");
    Select(d, items["Mill/Small/Desk"]);
    EXPECT_EQ(d.GetPath(), rootPath + "/Mill/Small/Desk.ini");
    Select(d, items["Default"]);
    EXPECT_EQ(d.GetPath(), rootPath + "/Default.ini");
    // A folder, also an empty one, is no set: OK goes off and the path of
    // the file chosen before stays.
    for (const char* folder : {"Mill", "Empty"}) {
        // The kept path is no sign of a valid choice: after a click on a folder it still names
        // Default.ini. Only the state of the OK button tells.
        Select(d, items[folder]);
        EXPECT_FALSE(d.GetOkButton()->IsEnabled()) << folder;
        EXPECT_EQ(d.GetPath(), rootPath + "/Default.ini");
    }
    d.GetTree()->ExpandAll();
    Select(d, items["Laser/Diode"]);
    qvtest::SaveScreenshot(&d, "predefined_sets");
    ModalScript script({[&] {
        wxCommandEvent ev(wxEVT_BUTTON, d.GetOkButton()->GetId());
        d.OnOkClick(ev);
    }});
    EXPECT_EQ(d.ShowModal(), wxID_OK);
    EXPECT_EQ(d.GetPath(), rootPath + "/Laser/Diode.ini");
}

TEST_F(TreeFileDialogTest, MissingFolderLeavesNothingToChoose)
{
    TreeFileDialog d(nullptr);
    // A folder that does not exist leaves the tree without items and OK disabled.
    d.ScanDir(wxString::FromUTF8((dir / "nowhere").string()), "defaults", wxTreeItemId());
    EXPECT_TRUE(Items(d).empty());
    EXPECT_FALSE(d.GetOkButton()->IsEnabled());
}

TEST_F(TreeFileDialogTest, FirstStartImportsTheChosenSetAndNothingWithoutOne)
{
    gtest_machine::OpenConfiguration();
    ParaFileDialog import(nullptr);
    {
        // Closed without a choice: nothing is imported.
        ModalScript script({[] {
            // The chooser is created inside ImportDefaults, so the test has no pointer to it and
            // looks through the top-level windows for the one that is running modally.
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* t = dynamic_cast<TreeFileDialog*>(w); t && t->IsModal())
                    t->EndModal(wxID_CANCEL);
        }});
        EXPECT_FALSE(import.ImportDefaults());
        EXPECT_TRUE(import.GetFileName().empty());
    }
    ModalScript script({[&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* t = dynamic_cast<TreeFileDialog*>(w); t && t->IsModal()) {
                // The lookup with [] gives an invalid item if the name is not in the tree, so the
                // set must exist in the fixture's folder.
                Select(*t, Items(*t)["Default"]);
                wxCommandEvent ev(wxEVT_BUTTON);
                t->OnOkClick(ev);
            }
    }});
    EXPECT_TRUE(import.ImportDefaults());
    EXPECT_EQ(import.GetFileName(), wxString::FromUTF8((root / "Default.ini").string()));
    // Closed here because this is the only test that opens a configuration and the fixture has no
    // TearDown.
    gtest_machine::CloseConfiguration();
}

} // namespace
