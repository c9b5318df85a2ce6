// Two import dialogs on their own under the X server.  The facing wizard:
// its layout, texts, item order, ids and start states, the tool source
// switching its fields, the one message naming every bad field, and an
// unreadable picture leaving an empty frame.  The ConstruCAM options: the
// start selection, the ranges of both fields and what OK hands back for a
// feed of 0 or a text.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "cam/facingjob.h"
#include "cam/importfilter.h"
#include "config/messages.h"
#include "config/paths.h"
#include "gui/cam/WizPlanen.h"
#include "gui/cam/importconstrucam.h"
#include "gui/widgets/validators.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/tooltable.h"
#include "tests/common/messageboxes.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"

namespace {

namespace fs = std::filesystem;

using qvtest::g_boxes;

// The dialog with the working folder at `folder` (where the program finds
// "Wizards/planen.jpg"), message boxes recorded, its program in a folder of
// the test's own.
class Wizard : public ::testing::Test {
protected:
    // The dialogs read process-wide state: the working folder, the message box handler, the
    // general parameters and the tool table. Each test therefore starts from a known state here,
    // and TearDown puts back or clears what was changed, so the order of the tests does not
    // matter.
    void SetUp() override
    {
        // wxWidgets can decode a JPEG only once its handler is registered, and handlers last for
        // the whole process. The check keeps later tests from adding a second one. wxImage takes
        // ownership of the handler, so nothing deletes it here.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
            wxImage::AddHandler(new wxJPEGHandler);
        before = wxGetCwd();
        // The list of recorded boxes is global, so entries left by an earlier test would upset the
        // checks for exactly one box or none.
        g_boxes.clear();
        SetMessageBoxHandler(&qvtest::RecordBox);
        saved = GetGeneralParams();
        // An empty table means that a tool number exists only if the test itself adds it; the
        // "tool not in the list" case relies on this.
        GetToolTable().Clear();
    }
    void TearDown() override
    {
        // Fixture members are destroyed after TearDown, so the process has already left any folder
        // below home when home goes away.
        wxSetWorkingDirectory(before);
        SetMessageBoxHandler(nullptr);
        GetGeneralParams() = saved;
        GetToolTable().Clear();
    }
    // Searches w and its children by window name. The result is null both when no such window
    // exists and when it has another type than T. The failure recorded here does not stop the
    // test, so a caller must check the pointer before using it.
    template <class T>
    T* Named(wxWindow* w, const char* name)
    {
        T* found = dynamic_cast<T*>(wxWindow::FindWindowByName(name, w));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Accepts null and then gives an empty text, so a control that was not found shows up as a
    // wrong label and not as a crash.
    static wxString Label(wxWindow* w)
    {
        return w ? w->GetLabel() : wxString();
    }

    qvtest::TempDir home;
    wxString before;
    GeneralParams saved;
};

// Replaces the virtual PickTool with a preset answer, so a click on the select button runs the
// dialog's own handling without waiting for a user.
class PickingWizard : public WizPlanen {
public:
    using WizPlanen::WizPlanen;
    // -1 plays the cancelled pick. The value is read at each click, so a test can change it on a
    // dialog that is already open.
    int answer = -1;
    int PickTool() override { return answer; }
};

} // namespace

TEST_F(Wizard, LayoutTextsIdsAndStartStates)
{
    // Has to come before the dialog is built, because the picture is looked up relative to the
    // working folder and is checked right after construction.
    wxSetWorkingDirectory(Paths::GetResourcesDir());
    WizPlanen w(nullptr);
    EXPECT_EQ(w.GetTitle(), "Wizard Planen");
    EXPECT_TRUE(w.m_picture->GetBitmap().IsOk()) << "Wizards/planen.jpg";
    EXPECT_EQ(w.m_picture->GetName(), "ID_STATICBITMAP1");
    EXPECT_NE(w.FindWindowByName("ID_PANEL1", &w), nullptr);
    // The grid row by row: the left cells top to bottom, texts as shown.
    struct Row {
        const char* left;
        // An empty text skips the label check, as for the row whose left cell is an entry field. A
        // null in right marks a row without a second cell.
        const char* text;
        const char* right;
    };
    const Row rows[] = {
        {"ID_STATICTEXT1", "Wizard Planen:", nullptr},
        {"ID_STATICTEXT2", "Overlapping A:", "ID_TEXTCTRL1"},
        {"ID_RADIOBUTTON1", "Select tool from Toollist", nullptr},
        {"ID_TEXTCTRL7", "", "ID_BUTTON1"},
        {"ID_RADIOBUTTON2", "define own Tool parameter", nullptr},
        {"ID_STATICTEXT3", "Tool diameter D:", "ID_TEXTCTRL2"},
        {"ID_CHECKBOX1", "Use G43", "ID_TEXTCTRL8"},
        {"ID_STATICTEXT4", "Length of Workpiece L:", "ID_TEXTCTRL3"},
        {"ID_STATICTEXT5", "Width of Workpiece B:", "ID_TEXTCTRL4"},
        {"ID_STATICTEXT6", "Offset X1:", "ID_TEXTCTRL5"},
        {"ID_STATICTEXT7", "Offset X2:", "ID_TEXTCTRL6"},
        {"ID_STATICTEXT8", "Offset to use:", "ID_CHOICE1"},
        {"ID_BUTTON2", "Create Code", nullptr},
    };
    // Starts below zero so that a first row at y = 0 would still pass the strict comparison. Each
    // row must then begin lower than the one before.
    int lastY = -1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.left);
        wxWindow* left = Named<wxWindow>(&w, r.left);
        ASSERT_NE(left, nullptr);
        if (*r.text) {
            EXPECT_EQ(Label(left), r.text);
        }
        const wxRect box = left->GetRect();
        EXPECT_GT(box.y, lastY);
        lastY = box.y;
        if (r.right) {
            wxWindow* right = Named<wxWindow>(&w, r.right);
            ASSERT_NE(right, nullptr);
            EXPECT_GT(right->GetPosition().x, box.GetRight());
            // Both cells count as one row when their vertical centres lie less than the right
            // cell's height apart. For example, a label at y 104 with height 16 and a field at y
            // 100 with height 24 both have their centre at 112, a difference of 0.
            EXPECT_LT(std::abs(right->GetRect().GetTop() + right->GetSize().y / 2 - (box.y + box.height / 2)),
                      right->GetSize().y);
        }
        EXPECT_GT(left->GetPosition().x, w.m_picture->GetRect().GetRight());
    }
    EXPECT_EQ(Label(w.m_selectTool), "Select tool");
    // Start states.
    EXPECT_FALSE(w.m_fromList->GetValue());
    // With the own tool preselected, the diameter can be typed at once, while the tool number and
    // its select button stay locked.
    EXPECT_TRUE(w.m_ownTool->GetValue());
    EXPECT_FALSE(w.m_tool->IsEnabled());
    EXPECT_FALSE(w.m_selectTool->IsEnabled());
    EXPECT_TRUE(w.m_diameter->IsEnabled());
    EXPECT_FALSE(w.m_useG43->GetValue());
    EXPECT_FALSE(w.m_lengthOffset->IsEnabled());
    EXPECT_TRUE(w.m_createCode->IsEnabled());
    for (wxTextCtrl* f : {w.m_overlap, w.m_tool, w.m_diameter, w.m_lengthOffset, w.m_length, w.m_width, w.m_x1,
                          w.m_x2})
        EXPECT_TRUE(f->GetValue().empty()) << f->GetName();
    const char* items[] = {"no Offset (temp. Offset)", "G53 (Machine Coordinates)", "G54", "G55", "G56", "G57", "G58",
                           "G59"};
    // Stops the test on a wrong count, so the loop below cannot ask for an item that does not
    // exist.
    ASSERT_EQ(w.m_offset->GetCount(), 8u);
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(w.m_offset->GetString(i), items[i]);
    EXPECT_EQ(w.m_offset->GetStringSelection(), "G54");
    EXPECT_NE(w.FindWindow(wxID_OK), nullptr);
    EXPECT_NE(w.FindWindow(wxID_CANCEL), nullptr);
    w.Show();
    qvtest::SaveScreenshot(&w, "import_WizPlanen");
}

TEST_F(Wizard, TheToolSourceSwitchesItsFieldsAndThePickFillsTheDiameter)
{
    // Number 4 and diameter 16 come back below as the texts "4" and "16.0", and the 4 once more as
    // the length offset.
    ToolRecord t;
    t.number = 4;
    t.place = 4;
    t.dia1 = 16;
    GetToolTable().AddTool(t);
    PickingWizard w(nullptr);
    // SetValue on a radio button changes its state but sends no event, so the dialog would not
    // switch its fields. The event is built by hand and processed at once; as a command event it
    // travels up from the button to the dialog, and the results can be checked on the next line.
    const auto choose = [](wxRadioButton* b) {
        b->SetValue(true);
        wxCommandEvent e(wxEVT_RADIOBUTTON, b->GetId());
        e.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(e);
    };
    const auto click = [](wxWindow* b) {
        wxCommandEvent e(wxEVT_BUTTON, b->GetId());
        e.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(e);
    };
    choose(w.m_fromList);
    EXPECT_TRUE(w.m_tool->IsEnabled());
    EXPECT_TRUE(w.m_selectTool->IsEnabled());
    EXPECT_FALSE(w.m_diameter->IsEnabled());
    // A cancelled pick changes nothing; a picked tool brings its diameter.
    click(w.m_selectTool);
    EXPECT_TRUE(w.m_tool->GetValue().empty());
    w.answer = 4;
    click(w.m_selectTool);
    EXPECT_EQ(w.m_tool->GetValue(), "4");
    EXPECT_EQ(w.m_diameter->GetValue(), "16.0");
    // As with the radio buttons, ticking the box from code sends no event. The one sent below is
    // what unlocks the length offset and fills in the number of the picked tool.
    w.m_useG43->SetValue(true);
    wxCommandEvent g43(wxEVT_CHECKBOX, w.m_useG43->GetId());
    g43.SetEventObject(w.m_useG43);
    w.m_useG43->GetEventHandler()->ProcessEvent(g43);
    EXPECT_TRUE(w.m_lengthOffset->IsEnabled());
    EXPECT_EQ(w.m_lengthOffset->GetValue(), "4"); // the chosen tool's offset
    choose(w.m_ownTool);
    EXPECT_FALSE(w.m_tool->IsEnabled());
    EXPECT_FALSE(w.m_selectTool->IsEnabled());
    EXPECT_TRUE(w.m_diameter->IsEnabled());
}

TEST_F(Wizard, CreateCodeNamesEveryBadFieldInOneMessageAndWritesNothing)
{
    // set fills a fresh dialog, and named lists the labels the message must contain. Any other
    // label from the list in the loop must be absent from it.
    struct Case {
        const char* name;
        std::function<void(WizPlanen&)> set;
        std::vector<const char*> named;
    };
    // A complete valid input. Cases call it first and then spoil single fields, so only the
    // spoiled ones can turn up in the message.
    const auto good = [](WizPlanen& w) {
        w.m_overlap->SetValue("30");
        w.m_diameter->SetValue("8");
        w.m_length->SetValue("20");
        w.m_width->SetValue("10");
        w.m_x1->SetValue("1");
        w.m_x2->SetValue("1");
    };
    // The dialog has no feed field in these cases; this default is the value that comes back as
    // job.feed at the end of the test.
    GetGeneralParams().DefaultFeed = 500;
    const Case cases[] = {
        {"all empty", [](WizPlanen&) {},
         {"Overlapping A:", "Tool diameter D:", "Length of Workpiece L:", "Width of Workpiece B:", "Offset X1:",
          "Offset X2:"}},
        {"overlap 0", [&](WizPlanen& w) { good(w); w.m_overlap->SetValue("0"); }, {"Overlapping A:"}},
        {"overlap 100", [&](WizPlanen& w) { good(w); w.m_overlap->SetValue("100"); }, {"Overlapping A:"}},
        {"text and negatives",
         [&](WizPlanen& w) {
             // Overlap and X1 keep their good values and must not be named. The width shows that 0
             // is refused as well as a negative number.
             good(w);
             w.m_diameter->SetValue("abc");
             w.m_length->SetValue("-5");
             w.m_width->SetValue("0");
             w.m_x2->SetValue("-1");
         },
         {"Tool diameter D:", "Length of Workpiece L:", "Width of Workpiece B:", "Offset X2:"}},
        {"G43 without its number",
         [&](WizPlanen& w) {
             // Ticked without an event, so the length offset field stays empty, which is the error
             // wanted here.
             good(w);
             w.m_useG43->SetValue(true);
         },
         {"Use G43"}},
        {"a tiny tool: millions of passes",
         [&](WizPlanen& w) {
             // Each value is a positive number, but together they ask for too many passes: even
             // without overlap, 1000 / 0.0001 is ten million. Since the three fields decide the
             // count jointly, all three are named.
             good(w);
             w.m_diameter->SetValue("0.0001");
             w.m_width->SetValue("1000");
         },
         {"Overlapping A:", "Tool diameter D:", "Width of Workpiece B:"}},
        {"a smaller one: beyond the int range",
         [&](WizPlanen& w) {
             // Here 5000 / 0.0000000001 is already 5e13 passes before the overlap is counted, far
             // above the 2147483647 a 32-bit int can hold. The limit must therefore hold before
             // the count is turned into an int.
             good(w);
             w.m_diameter->SetValue("0.0000000001");
             w.m_overlap->SetValue("99");
             w.m_width->SetValue("5000");
         },
         {"Overlapping A:", "Tool diameter D:", "Width of Workpiece B:"}},
        {"a tool not in the list",
         [&](WizPlanen& w) {
             // The fixture emptied the tool table, so number 42 cannot be found. The diameter
             // still holds a valid 8 and is not named.
             good(w);
             w.m_fromList->SetValue(true);
             w.m_tool->ChangeValue("42");
         },
         {"Select tool from Toollist"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_boxes.clear();
        // A new dialog for each case, so no field value carries over from the case before.
        WizPlanen w(nullptr);
        c.set(w);
        EXPECT_FALSE(w.CreateCode());
        // Ends the test unless there is exactly one box, which also makes reading g_boxes[0] below
        // valid.
        ASSERT_EQ(g_boxes.size(), 1u);
        for (const char* field : {"Overlapping A:", "Tool diameter D:", "Length of Workpiece L:",
                                  "Width of Workpiece B:", "Offset X1:", "Offset X2:", "Use G43",
                                  "Select tool from Toollist"}) {
            // Compares the texts, not the pointers, by way of wxString. The check works in both
            // directions: a missing label fails, and so does one named without cause.
            const bool want = std::find_if(c.named.begin(), c.named.end(),
                                           [&](const char* n) { return wxString(n) == field; }) != c.named.end();
            EXPECT_EQ(g_boxes[0].Contains(field), want) << field;
        }
        // This can only hold while no program has been written yet, so the successful run has to
        // come after the loop.
        EXPECT_FALSE(fs::exists(fs::path(WizPlanen::ProgramPath().utf8_string())));
    }
    // The good fields write the program and hand it over.
    WizPlanen w(nullptr);
    good(w);
    wxString handed;
    // Stands in for the loading step and just notes the path it is given.
    w.loadProgram = [&](const wxString& path) { handed = path; };
    g_boxes.clear();
    EXPECT_TRUE(w.CreateCode());
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(handed, WizPlanen::ProgramPath());
    FacingJob job;
    wxString problems;
    // Reads the same unchanged fields again to get the job that CreateCode worked from. The file
    // must then equal the program text generated from that job.
    ASSERT_TRUE(w.ReadJob(job, problems));
    EXPECT_DOUBLE_EQ(job.feed, 500);
    EXPECT_EQ(qvtest::ReadFile(fs::path(handed.utf8_string())), FacingProgram(job));
}

TEST_F(Wizard, AnUnreadablePictureLeavesAnEmptyFrameAndTheDialogWorks)
{
    // No picture, then one that is no image.
    for (bool garbage : {false, true}) {
        SCOPED_TRACE(garbage ? "garbage" : "missing");
        // Each round gets a folder of its own. In the "m" round the Wizards folder exists but is
        // empty; in the "g" round it holds a file with the right name that cannot be decoded.
        const fs::path folder = home.path() / (garbage ? "g" : "m");
        fs::create_directories(folder / "Wizards");
        if (garbage)
            qvtest::WriteFile(folder / "Wizards" / "planen.jpg", "not a picture");
        wxSetWorkingDirectory(wxString::FromUTF8(folder.string()));
        WizPlanen w(nullptr);
        EXPECT_FALSE(w.m_picture->GetBitmap().IsOk());
        // Without a bitmap the control has no natural size, so this minimum shows that the frame
        // keeps its place in the layout.
        EXPECT_GE(w.m_picture->GetSize().x, 300);
        EXPECT_GE(w.m_picture->GetSize().y, 200);
        EXPECT_TRUE(g_boxes.empty());
        w.Show();
        if (!garbage)
            qvtest::SaveScreenshot(&w, "import_WizPlanen_nopicture");
    }
}

// --- ConstruCAM options ----------------------------------------------------------------

TEST_F(Wizard, ConstruCamOptionsStartWithMmPerSecondAndKeepBothFieldsInTheirRanges)
{
    // A reference to the shared parameters, so these settings reach the dialog directly; TearDown
    // restores them.
    GeneralParams& gp = GetGeneralParams();
    gp.DefaultFeed = 1000;
    gp.DefaultRPM = 18000;
    gp.MinS = 5000;
    gp.MaxS = 24000;
    MachineParams& mp = GetMachineParams();
    // mp is a reference too, and the fixture does not save the machine parameters, so this copy by
    // value is what they are restored from.
    const MachineParams keep = mp;
    for (AxisParams& a : mp.Axis)
        a.MaxVelocity = 50;
    // The upper limit of the feed follows the fastest axis, converted from seconds to minutes: 150
    // * 60 = 9000, where the other axes would give 50 * 60 = 3000. Putting the high value on the
    // second axis shows that the first one is not simply taken.
    mp.Axis[1].MaxVelocity = 150; // the fastest: 9000 mm/min
    {
        // Built only after the parameters are set, since its start values and ranges come from
        // them. The enclosing block destroys it before the machine parameters are put back.
        ImportConstruCam d(nullptr);
        EXPECT_EQ(d.GetTitle(), "ConstruCam Import Filter");
        EXPECT_FALSE(d.m_feedKeep->GetValue());
        EXPECT_TRUE(d.m_feedPerSecond->GetValue());
        EXPECT_FALSE(d.m_feedConstant->GetValue());
        EXPECT_TRUE(d.m_speedKeep->GetValue());
        EXPECT_EQ(d.m_feed->GetValue(), "1000.0");
        EXPECT_EQ(d.m_speed->GetValue(), "18000.0");
        // The cast gives null if the field has no validator or one of another type, hence the
        // checks before the limits are read.
        auto* feed = dynamic_cast<FloatValidator*>(d.m_feed->GetValidator());
        auto* speed = dynamic_cast<FloatValidator*>(d.m_speed->GetValidator());
        ASSERT_NE(feed, nullptr);
        ASSERT_NE(speed, nullptr);
        EXPECT_DOUBLE_EQ(feed->GetMin(), 1);
        EXPECT_DOUBLE_EQ(feed->GetMax(), 9000);
        EXPECT_DOUBLE_EQ(speed->GetMin(), 5000);
        EXPECT_DOUBLE_EQ(speed->GetMax(), 24000);
        for (const char* name : {"ID_PANEL1", "ID_RADIOBUTTON1", "ID_RADIOBUTTON2", "ID_RADIOBUTTON3", "ID_TEXTCTRL1",
                                 "ID_STATICTEXT1", "ID_RADIOBUTTON5", "ID_RADIOBUTTON4", "ID_TEXTCTRL2",
                                 "ID_STATICTEXT2"})
            EXPECT_NE(wxWindow::FindWindowByName(name, &d), nullptr) << name;
        d.Show();
        qvtest::SaveScreenshot(&d, "import_ImportConstruCam");
        // A constant feed of 0, a text, one too high: what the ranges admit.
        struct Case {
            // The first two are the texts entered, the last two the texts GetChoice must return
            // for them.
            const char* feed;
            const char* speed;
            const char* feedTaken;
            const char* speedTaken;
        };
        // Values outside a range move to its nearest end: feed 0 becomes 1 and 99999 becomes 9000.
        // Input that is no finite number falls to the lower end, so "inf" as speed gives 5000 and
        // not 24000. Values inside come back unchanged except for the format, "800" as "800.0".
        const Case cases[] = {{"0", "0", "1.0", "5000.0"},
                              {"abc", "x", "1.0", "5000.0"},
                              {"99999", "99999", "9000.0", "24000.0"},
                              {"800", "12000", "800.0", "12000.0"},
                              // Pasted words that read as no finite number.
                              {"nan", "inf", "1.0", "5000.0"},
                              {"-inf", "NaN", "1.0", "5000.0"}};
        d.m_feedConstant->SetValue(true);
        d.m_speedConstant->SetValue(true);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.feed);
            // Sets the text from code, without key presses or a text event, so the raw input
            // reaches GetChoice as it stands and the limits have to be applied there.
            d.m_feed->ChangeValue(c.feed);
            d.m_speed->ChangeValue(c.speed);
            const ConstruCamChoice choice = d.GetChoice();
            EXPECT_EQ(choice.feedText, c.feedTaken);
            EXPECT_EQ(choice.speedText, c.speedTaken);
        }
    }
    mp = keep;
}
