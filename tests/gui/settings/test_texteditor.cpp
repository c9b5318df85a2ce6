// The text editor under the test's X server: loading a file, saving it
// back, the plain text input without a file, and a save that cannot write
// turning into a cancel with the old file left whole.
#include "gui/settings/texteditor.h"

#include "gui/widgets/mytextctrl.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/machine/guitest.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/button.h>

#include <filesystem>
#include <functional>

using gtest_machine::ModalScript;

namespace {

namespace fs = std::filesystem;

wxString Native(const fs::path& p) { return wxString::FromUTF8(p.string()); }

void Press(wxDialog& d, int id)
{
    wxWindow* button = d.FindWindow(id);
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// Runs the editor modally; `during` acts on it once its loop runs and then
// it ends with Save.
int SaveWith(TextEditor& d, std::function<void()> during = {})
{
    ModalScript script({[&] {
        if (during)
            during();
        Press(d, wxID_OK);
    }});
    const int result = d.ShowModal();
    EXPECT_FALSE(script.TimedOut());
    return result;
}

// The files of a folder other than `keep`.
int OtherFiles(const fs::path& dir, const fs::path& keep)
{
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        n += e.path() != keep;
    return n;
}

class TextEditorTest : public ::testing::Test {
protected:
    qvtest::TempDir tmp{false};
};

TEST_F(TextEditorTest, TheWindowHasItsFieldAndSaveAndQuit)
{
    TextEditor d(nullptr);
    EXPECT_EQ(d.GetTitle(), "Text Editor");
    EXPECT_TRUE(d.HasFlag(wxRESIZE_BORDER));
    ASSERT_NE(d.ID_TEXTCTRL1, nullptr);
    EXPECT_TRUE(d.ID_TEXTCTRL1->IsMultiLine());
    EXPECT_TRUE(d.ID_TEXTCTRL1->GetValue().empty());
    EXPECT_TRUE(d.GetFileName().empty());
    EXPECT_EQ(d.FindWindow(wxID_OK)->GetLabel(), "Save");
    EXPECT_EQ(d.FindWindow(wxID_CANCEL)->GetLabel(), "Quit");
    // The spacers keep the field from shrinking below its least extent.
    EXPECT_GE(d.ID_TEXTCTRL1->GetParent()->GetMinSize().GetWidth(), 397);
    EXPECT_GE(d.ID_TEXTCTRL1->GetParent()->GetMinSize().GetHeight(), 194);
}

TEST_F(TextEditorTest, AFileIsLoadedLineByLineAndSavedWithOneLineEndAfterIt)
{
    struct Case {
        const char* name;
        std::string bytes;
        wxString shown;
        std::string saved;
    };
    const Case cases[] = {
        {"three.txt", "G0 X1\r\nG1 Y2\nM30", "G0 X1\nG1 Y2\nM30\n", "G0 X1\nG1 Y2\nM30\n\n"},
        {"bom.txt", "\xEF\xBB\xBFMa\xC3\x9F\n", wxString::FromUTF8("Ma\xC3\x9F\n"), "Ma\xC3\x9F\n\n"},
        {"latin1.txt", "Ma\xDF", wxString::FromUTF8("Ma\xC3\x9F\n"), "Ma\xC3\x9F\n\n"},
        {"empty.txt", "", "", "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = tmp / c.name;
        qvtest::WriteFile(file, c.bytes);
        TextEditor d(nullptr);
        ASSERT_TRUE(d.LoadFile(Native(file)));
        EXPECT_EQ(d.ID_TEXTCTRL1->GetValue(), c.shown);
        EXPECT_EQ(d.GetFileName(), Native(file));
        EXPECT_EQ(SaveWith(d), wxID_OK);
        EXPECT_EQ(qvtest::ReadFile(file), c.saved);
    }
    // What the operator typed is what the file gets.
    const fs::path file = tmp / "three.txt";
    TextEditor d(nullptr);
    ASSERT_TRUE(d.LoadFile(Native(file)));
    EXPECT_EQ(SaveWith(d, [&] {
                  d.ID_TEXTCTRL1->SetValue("first\nsecond");
                  qvtest::SaveScreenshot(&d, "text_editor");
              }),
              wxID_OK);
    EXPECT_EQ(qvtest::ReadFile(file), "first\nsecond\n");
    EXPECT_EQ(OtherFiles(tmp.path(), file), 3); // no temporary file left
}

TEST_F(TextEditorTest, QuitAndTheCloseBoxNeverWrite)
{
    const fs::path file = tmp / "keep.txt";
    qvtest::WriteFile(file, "old\n");
    const std::function<void(TextEditor&)> endings[] = {
        [](TextEditor& d) { Press(d, wxID_CANCEL); },
        [](TextEditor& d) { d.Close(); },
    };
    for (const auto& end : endings) {
        TextEditor d(nullptr);
        ASSERT_TRUE(d.LoadFile(Native(file)));
        ModalScript script({[&] {
            d.ID_TEXTCTRL1->SetValue("changed");
            end(d);
        }});
        EXPECT_EQ(d.ShowModal(), wxID_CANCEL);
        EXPECT_EQ(qvtest::ReadFile(file), "old\n");
    }
    // Without a file as well.
    TextEditor d(nullptr);
    ModalScript script({[&] { d.Close(); }});
    EXPECT_EQ(d.ShowModal(), wxID_CANCEL);
}

TEST_F(TextEditorTest, WithoutAFileSaveOnlyHandsTheTextBack)
{
    TextEditor d(nullptr);
    d.SetTitle("Please describe the problem in detail:");
    EXPECT_EQ(SaveWith(d, [&] { d.ID_TEXTCTRL1->SetValue("Spindle\nstops"); }), wxID_OK);
    EXPECT_EQ(d.ID_TEXTCTRL1->GetValue(), "Spindle\nstops");
    EXPECT_EQ(d.GetTitle(), "Please describe the problem in detail:");
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST_F(TextEditorTest, AMissingFileKeepsItsNameAndSaveCreatesIt)
{
    const fs::path other = tmp / "other.txt";
    qvtest::WriteFile(other, "something\n");
    const fs::path file = tmp / "new.txt";
    TextEditor d(nullptr);
    ASSERT_TRUE(d.LoadFile(Native(other)));
    EXPECT_FALSE(d.LoadFile(Native(file)));
    EXPECT_TRUE(d.ID_TEXTCTRL1->GetValue().empty());
    EXPECT_EQ(d.GetFileName(), Native(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(SaveWith(d, [&] { d.ID_TEXTCTRL1->SetValue("typed"); }), wxID_OK);
    EXPECT_EQ(qvtest::ReadFile(file), "typed\n");
    EXPECT_EQ(qvtest::ReadFile(other), "something\n");
}

TEST_F(TextEditorTest, ASaveThatCannotWriteIsACancelAndLeavesTheOldFile)
{
    // A name at the longest a folder entry may be: the file itself is there,
    // but no temporary file can be made beside it.
    const fs::path longName = tmp / std::string(250, 'n');
    qvtest::WriteFile(longName, "old\n");
    const fs::path folder = tmp / "folder";
    fs::create_directories(folder);
    struct Case {
        const char* what;
        fs::path file;
        std::string before; // empty: no file before
    };
    const Case cases[] = {
        {"no temporary file possible", longName, "old\n"},
        {"missing folder", tmp / "missing" / "file.txt", ""},
        {"a folder in its place", folder, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextEditor d(nullptr);
        d.LoadFile(Native(c.file));
        EXPECT_EQ(SaveWith(d, [&] { d.ID_TEXTCTRL1->SetValue("new"); }), wxID_CANCEL);
        if (!c.before.empty()) {
            EXPECT_EQ(qvtest::ReadFile(c.file), c.before);
        }
    }
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(fs::exists(tmp / "missing"));
    EXPECT_EQ(OtherFiles(tmp.path(), longName), 1); // the folder only

    // A file the user may not write stays as it is (root may write any).
    if (geteuid() != 0) {
        const fs::path locked = tmp / "locked.txt";
        qvtest::WriteFile(locked, "old\n");
        fs::permissions(locked, fs::perms::owner_read);
        TextEditor d(nullptr);
        ASSERT_TRUE(d.LoadFile(Native(locked)));
        EXPECT_EQ(SaveWith(d), wxID_CANCEL);
        EXPECT_EQ(qvtest::ReadFile(locked), "old\n");
    }
}

} // namespace
