// The bitmap import dialog and its view under the X server: settings in the
// fields, image operations with the history, sizes and derived values,
// simulated colour picks and crop drags, and the import entry with the
// dialog confirmed or cancelled.  Images are made by the tests.
#include <gtest/gtest.h>

#include <cmath>

#include <deque>
#include <iostream>
#include <thread>
#include <filesystem>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "cam/importchain.h"
#include "config/asserthandler.h"
#include "config/configfiles.h"
#include "config/formatting.h"
#include "config/logging.h"
#include "gui/cam/BMP_Import.h"
#include "gui/cam/BitmapWindows.h"
#include "gui/cam/imageparser.h"
#include "config/messages.h"
#include "tests/common/messageboxes.h"
#include "tests/common/screenshot.h"
#include "tests/gui/machine/guitest.h"

namespace fs = std::filesystem;

namespace {

wxImage Solid(int w, int h, unsigned char r, unsigned char g, unsigned char b)
{
    wxImage img(w, h);
    img.SetRGB(wxRect(0, 0, w, h), r, g, b);
    return img;
}

// The dialog with its message boxes answered by the test and mouse actions
// played into the view while it waits.
class TestBmp : public BMP_Import {
public:
    TestBmp(ImageParser* p) : BMP_Import(nullptr, p) {}
    std::deque<bool> answers;
    std::vector<wxString> errors, instructions;
    std::function<void()> whileWaiting;

    void Mouse(wxEventType type, int x, int y)
    {
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(x, y));
        e.SetEventObject(View());
        View()->GetEventHandler()->ProcessEvent(e);
    }
    wxTextCtrl* Field(const char* name) { return dynamic_cast<wxTextCtrl*>(FindWindowByName(name, this)); }
    wxString Text(const char* name) { return Field(name)->GetValue(); }
    void Press(const char* name)
    {
        wxWindow* w = FindWindowByName(name, this);
        wxCommandEvent e(wxEVT_BUTTON, w->GetId());
        e.SetEventObject(w);
        ProcessWindowEvent(e);
    }

protected:
    void ShowInstruction(const wxString&, const wxString& text) override
    {
        instructions.push_back(text);
        if (whileWaiting)
            CallAfter(whileWaiting);
    }
    bool AskLoadOriginal() override
    {
        const bool a = answers.empty() ? false : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return a;
    }
    void ShowError(const wxString& t) override { errors.push_back(t); }
};

class BmpImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxInitAllImageHandlers(); // as the application does at start
        gtest_machine::OpenConfiguration();
        for (int i = 0; i < 3; ++i)
            GetMachineParams().Axis[i].WorkAcceler = 1000;
        GetMachineParams().Axis[0].MaxVelocity = 100;
        GetGeneralParams().MaxS = 1000;
    }
    void TearDown() override { gtest_machine::CloseConfiguration(); }

    std::string SaveImage(const wxImage& img, const std::string& name)
    {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(img.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
        return path;
    }
    std::unique_ptr<ImageParser> Parser(const wxImage& img, const std::string& name = "logo.png")
    {
        auto p = std::make_unique<ImageParser>(wxString::FromUTF8(SaveImage(img, name)));
        EXPECT_EQ(p->Load(), 100);
        return p;
    }
    qvtest::TempDir dir;
};

TEST_F(BmpImport, OpensWithTheDefaultsAndResetsThem)
{
    auto parser = Parser(Solid(400, 200, 0, 0, 0));
    TestBmp dlg(parser.get());
    dlg.Show();
    qvtest::SaveScreenshot(&dlg, "cam_bmpimport");
    struct Field {
        const char* name;
        const char* text;
    } fields[] = {{"ID_TEXTCTRL31", "150.0"}, {"ID_TEXTCTRL33", "75.0"}, {"ID_TEXTCTRL34", "0.0"},
                  {"ID_TEXTCTRL35", "100.0"}, {"ID_TEXTCTRL3", "2.0"},   {"ID_TEXTCTRL5", "1.0"},
                  {"ID_TEXTCTRL24", "0.25"},  {"ID_TEXTCTRL32", "2500.0"}, {"ID_TEXTCTRL2", "1.25"},
                  {"ID_TEXTCTRL4", "2.0"},    {"ID_TEXTCTRL28", "400"},  {"ID_TEXTCTRL30", "200"}};
    for (const auto& f : fields)
        EXPECT_EQ(dlg.Text(f.name), f.text) << f.name;
    EXPECT_TRUE(dynamic_cast<wxCheckBox*>(wxWindow::FindWindowByName("ID_CHECKBOX8", &dlg))->GetValue());
    EXPECT_FALSE(dlg.FindWindowByName("ID_BUTTON11", &dlg)->IsEnabled());
    // Feed 2400 at 1000 mm/s²: turning loop 0.8 + 0.125 + 0.6 (delay), resolution 0.3.
    dlg.Field("ID_TEXTCTRL32")->SetValue("2400");
    EXPECT_EQ(dlg.Text("ID_TEXTCTRL2"), "1.2");
    EXPECT_NEAR(dlg.Settings().calibOffs, 15, 1e-9);
    EXPECT_EQ(dlg.Text("ID_TEXTCTRL39"), "0.3");
    dlg.Field("ID_TEXTCTRL24")->SetValue("0.2");
    wxCommandEvent delay(wxEVT_TEXT, dlg.Field("ID_TEXTCTRL2")->GetId());
    dlg.ProcessWindowEvent(delay);
    EXPECT_EQ(dlg.Text("ID_TEXTCTRL1"), "1.5");
    // Keep aspect: width 100 gives height 50.
    dlg.Field("ID_TEXTCTRL31")->SetValue("100");
    EXPECT_EQ(dlg.Text("ID_TEXTCTRL33"), "50.0");
    dlg.Press("ID_BUTTON2");
    EXPECT_EQ(dlg.Text("ID_TEXTCTRL32"), "2500.0");
    EXPECT_EQ(dlg.Text("ID_TEXTCTRL31"), "150.0");
}

// Stored values are taken as the fields admit them: one that is no finite
// number keeps its default, one outside its field's range is brought into
// it, so that no power above 100 %, no gamma of 0 and no feed beyond the
// machine reach the program.
TEST_F(BmpImport, StoredValuesOutsideTheirRangesAreBroughtIntoThem)
{
    const struct {
        const char* key;
        const char* stored;
        const char* field;
        const char* shown;
    } cases[] = {
        {"BMP_pwrBlack", "500", "ID_TEXTCTRL35", "100.0"},   {"BMP_pwrWhite", "nan", "ID_TEXTCTRL34", "0.0"},
        {"BMP_pwrSkip", "-3", "ID_TEXTCTRL3", "0.0"},        {"BMP_noiseReduction", "inf", "ID_TEXTCTRL5", "1.0"},
        {"BMP_lineDist", "0", "ID_TEXTCTRL24", "0.01"},      {"BMP_workFeed", "1e9", "ID_TEXTCTRL32", "6000.0"},
        {"BMP_gamma", "0", "ID_TEXTCTRL4", "0.2"},           {"BMP_workpieceX", "-inf", "ID_TEXTCTRL31", "150.0"},
        {"BMP_workpieceY", "1e12", "ID_TEXTCTRL33", "999999.9"}, {"BMP_calibOffs", "nan", "ID_TEXTCTRL2", "1.25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        for (const auto& d : cases)
            GuiSettingsFile.RemoveEntry(d.key);
        GuiSettingsFile.SetEntry("BMP_keepAspect", "0");
        GuiSettingsFile.SetEntry(c.key, c.stored);
        auto parser = Parser(Solid(400, 200, 0, 0, 0));
        TestBmp dlg(parser.get());
        EXPECT_EQ(std::string(dlg.Text(c.field).utf8_str()), c.shown);
        const BmpImportSettings& s = dlg.Settings();
        for (double v : {s.workpieceX, s.workpieceY, s.pwrWhite, s.pwrBlack, s.pwrSkip, s.noiseReduction, s.lineDist,
                         s.workFeed, s.calibOffs, s.gamma})
            EXPECT_TRUE(std::isfinite(v));
        // A word pasted into the field reads as a text that is no number.
        dlg.Field(c.field)->ChangeValue("nan");
        dlg.ControlsToSettings();
        for (double v : {s.workpieceX, s.workpieceY, s.pwrWhite, s.pwrBlack, s.pwrSkip, s.noiseReduction, s.lineDist,
                         s.workFeed, s.calibOffs, s.gamma})
            EXPECT_TRUE(std::isfinite(v)) << "after a pasted nan";
    }
    for (const auto& d : cases)
        GuiSettingsFile.RemoveEntry(d.key);
    GuiSettingsFile.RemoveEntry("BMP_keepAspect");
}

TEST_F(BmpImport, OperationsAndTheHistory)
{
    auto parser = Parser(Solid(400, 200, 200, 10, 10));
    TestBmp dlg(parser.get());
    dlg.Show();
    dlg.Press("ID_BUTTON9"); // rot 90 cw
    EXPECT_EQ(dlg.Text("ID_TEXTCTRL28"), "200");
    EXPECT_EQ(dlg.Text("ID_TEXTCTRL30"), "400");
    EXPECT_TRUE(dlg.FindWindowByName("ID_BUTTON11", &dlg)->IsEnabled());
    for (const char* b : {"ID_BUTTON6", "ID_BUTTON7", "ID_BUTTON14", "ID_BUTTON16", "ID_BUTTON10"})
        dlg.Press(b);
    for (int i = 0; i < 5; ++i)
        dlg.Press("ID_BUTTON11");
    EXPECT_EQ(dlg.CurrentImage().GetWidth(), 200); // the state after the first operation
    dlg.answers = {false};
    dlg.Press("ID_BUTTON11");
    EXPECT_EQ(dlg.CurrentImage().GetWidth(), 200); // Cancel keeps it
    EXPECT_FALSE(dlg.FindWindowByName("ID_BUTTON11", &dlg)->IsEnabled());
    dlg.answers = {true};
    dlg.Undo();
    EXPECT_EQ(dlg.CurrentImage().GetWidth(), 400); // OK restores the loaded image
    // Angles: 450 turns a quarter, -90 does nothing.
    dlg.Field("ID_TEXTCTRL21")->SetValue("450");
    dlg.Press("ID_BUTTON5");
    EXPECT_NEAR(dlg.CurrentImage().GetWidth(), 200, 4);
    const int before = dlg.CurrentImage().GetWidth();
    dlg.Field("ID_TEXTCTRL21")->SetValue("-90");
    dlg.Press("ID_BUTTON5");
    EXPECT_EQ(dlg.CurrentImage().GetWidth(), before);
    // Inversion.
    const wxImage inv = BMP_Import::InvertImage(Solid(2, 2, 10, 20, 30));
    EXPECT_EQ(inv.GetRed(1, 1), 245);
    EXPECT_EQ(inv.GetBlue(0, 0), 225);
}

TEST_F(BmpImport, OriginalSizeFromTheStoredResolution)
{
    wxImage img = Solid(600, 300, 0, 0, 0);
    img.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, wxIMAGE_RESOLUTION_INCHES);
    img.SetOption(wxIMAGE_OPTION_RESOLUTIONX, 300);
    img.SetOption(wxIMAGE_OPTION_RESOLUTIONY, 300);
    auto parser = Parser(img);
    // PNG keeps pixels per metre: 300 dpi reads back as 118 per cm.
    EXPECT_EQ(parser->GetImage().GetOptionInt(wxIMAGE_OPTION_RESOLUTIONX), 118);
    TestBmp dlg(parser.get());
    dlg.Show();
    auto* original = dynamic_cast<wxCheckBox*>(wxWindow::FindWindowByName("ID_CHECKBOX1", &dlg));
    original->SetValue(true);
    wxCommandEvent e(wxEVT_CHECKBOX, original->GetId());
    dlg.ProcessWindowEvent(e);
    // 600 / 118 cm and 300 / 118 cm; the size fields follow each other
    // through the aspect ratio to two decimals.
    EXPECT_NEAR(ParseDouble(dlg.Text("ID_TEXTCTRL31")), 50.85, 0.011);
    EXPECT_NEAR(ParseDouble(dlg.Text("ID_TEXTCTRL33")), 25.42, 0.011);
    EXPECT_FALSE(dlg.Field("ID_TEXTCTRL31")->IsEnabled());
    EXPECT_FALSE(wxWindow::FindWindowByName("ID_CHECKBOX8", &dlg)->IsEnabled());

    // Without resolution nothing changes.
    auto plain = Parser(Solid(600, 300, 0, 0, 0), "plain.bmp");
    TestBmp other(plain.get());
    other.Show();
    auto* box = dynamic_cast<wxCheckBox*>(wxWindow::FindWindowByName("ID_CHECKBOX1", &other));
    box->SetValue(true);
    wxCommandEvent e2(wxEVT_CHECKBOX, box->GetId());
    other.ProcessWindowEvent(e2);
    EXPECT_EQ(other.Text("ID_TEXTCTRL31"), "150.0");
    EXPECT_TRUE(other.Field("ID_TEXTCTRL31")->IsEnabled());
}

TEST_F(BmpImport, MonoTakesTheColourOfTheImageNotOfThePreview)
{
    // One-pixel stripes of red and blue: the shrunk preview shows purple,
    // which no pixel of the image has.
    wxImage img(1200, 600);
    for (int x = 0; x < 1200; ++x)
        img.SetRGB(wxRect(x, 0, 1, 600), x % 2 ? 0 : 255, 0, x % 2 ? 255 : 0);
    auto parser = Parser(img);
    TestBmp dlg(parser.get());
    dlg.Show();
    ASSERT_LT(dlg.Zoom(), 1.0);
    dlg.whileWaiting = [&dlg]() {
        dlg.Mouse(wxEVT_LEFT_DOWN, 40, 40);
        dlg.Mouse(wxEVT_LEFT_UP, 40, 40);
    };
    dlg.Press("ID_BUTTON13");
    qvtest::SaveScreenshot(&dlg, "cam_bmpimport_mono");
    ASSERT_EQ(dlg.instructions.size(), 1u);
    const wxImage& mono = dlg.CurrentImage();
    int white = 0;
    for (int x = 0; x < 10; ++x)
        white += mono.GetRed(x, 0) == 255;
    EXPECT_EQ(white, 5);
}

TEST_F(BmpImport, CropDragIsMappedAndClamped)
{
    auto parser = Parser(Solid(1200, 600, 0, 0, 0));
    TestBmp dlg(parser.get());
    dlg.Show();
    const double zoom = dlg.Zoom();
    dlg.whileWaiting = [&dlg]() {
        dlg.Mouse(wxEVT_LEFT_DOWN, 120, 80);
        dlg.Mouse(wxEVT_MOTION, 60, 40);
        dlg.Mouse(wxEVT_LEFT_UP, 20, 10);
    };
    dlg.Press("ID_BUTTON15");
    const int x0 = static_cast<int>(20 / zoom), x1 = static_cast<int>(120 / zoom);
    EXPECT_NEAR(dlg.CurrentImage().GetWidth(), x1 - x0 + 1, 1);
    EXPECT_FALSE(dlg.View()->m_cropMode);
    // Beyond the image: clamped to its last column and row.
    const int w = dlg.CurrentImage().GetWidth();
    dlg.whileWaiting = [&dlg]() {
        dlg.Mouse(wxEVT_LEFT_DOWN, 0, 0);
        dlg.Mouse(wxEVT_LEFT_UP, 5000, 5000);
    };
    dlg.Press("ID_BUTTON15");
    EXPECT_EQ(dlg.CurrentImage().GetWidth(), w);
    // View mapping: 3 at zoom 0.4 is pixel 7; zoom 0 gives (0, 0).
    BitmapWindows* v = dlg.View();
    dlg.whileWaiting = {};
    v->m_cropMode = true;
    dlg.Mouse(wxEVT_LEFT_DOWN, 3, 3);
    dlg.Mouse(wxEVT_LEFT_UP, 120, 80);
    wxPoint a, b;
    v->GetCropRect(a, b, 0.4);
    EXPECT_EQ(a, wxPoint(7, 7));
    EXPECT_EQ(b, wxPoint(300, 200));
    v->GetCropRect(a, b, 0);
    EXPECT_EQ(a, wxPoint(0, 0));
    EXPECT_EQ(b, wxPoint(0, 0));
}

// GTK keeps reporting the pointer while the button is held: a drag that
// ends left of or above the picture (negative corners) or beyond it is
// clipped to the picture on every side, and the current image stays valid.
TEST_F(BmpImport, CropBeyondEverySideIsClippedToThePicture)
{
    const struct {
        wxPoint a, b;
        wxRect expect;
    } cases[] = {
        {{50, 40}, {-30, -20}, wxRect(0, 0, 51, 41)},      // ends left of and above the picture
        {{-10, 10}, {20, 5000}, wxRect(0, 10, 21, 90)},    // starts left of it, ends below it
        {{5000, -5}, {150, 60}, wxRect(150, 0, 50, 61)},   // starts right of and above it
        {{-20, -20}, {-1, -1}, wxRect()},                  // wholly outside: empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y);
        EXPECT_EQ(BMP_Import::CropRectangle(c.a, c.b, wxSize(200, 100)), c.expect);
    }
    auto parser = Parser(Solid(1200, 600, 0, 0, 0));
    TestBmp dlg(parser.get());
    dlg.Show();
    const double zoom = dlg.Zoom();
    dlg.whileWaiting = [&dlg]() {
        dlg.Mouse(wxEVT_LEFT_DOWN, 100, 60);
        dlg.Mouse(wxEVT_MOTION, 20, 10);
        dlg.Mouse(wxEVT_LEFT_UP, -40, -25); // the drag left the view up and to the left
    };
    dlg.Press("ID_BUTTON15");
    ASSERT_TRUE(dlg.CurrentImage().IsOk());
    EXPECT_EQ(dlg.CurrentImage().GetWidth(), static_cast<int>(100 / zoom) + 1);
    EXPECT_EQ(dlg.CurrentImage().GetHeight(), static_cast<int>(60 / zoom) + 1);
    EXPECT_TRUE(dlg.errors.empty());
    // A drag wholly outside the picture crops nothing and says so.
    const wxSize before = dlg.CurrentImage().GetSize();
    dlg.whileWaiting = [&dlg]() {
        dlg.Mouse(wxEVT_LEFT_DOWN, -50, -50);
        dlg.Mouse(wxEVT_LEFT_UP, -5, -5);
    };
    dlg.Press("ID_BUTTON15");
    EXPECT_EQ(dlg.CurrentImage().GetSize(), before);
    EXPECT_EQ(dlg.errors.size(), 1u);
    // The conversion still has its image.
    EXPECT_TRUE(dlg.CurrentImage().IsOk());
    dlg.Press("ID_BUTTON14");
    EXPECT_TRUE(dlg.CurrentImage().IsOk());
}

TEST_F(BmpImport, WaitEndsWhenTheDialogCloses)
{
    auto parser = Parser(Solid(100, 50, 0, 0, 0));
    TestBmp dlg(parser.get());
    dlg.Show();
    dlg.whileWaiting = [&dlg]() {
        wxCloseEvent close(wxEVT_CLOSE_WINDOW, dlg.GetId());
        close.SetEventObject(&dlg);
        close.SetCanVeto(true);
        dlg.ProcessWindowEvent(close);
    };
    dlg.Press("ID_BUTTON13");
    EXPECT_FALSE(dlg.FindWindowByName("ID_BUTTON11", &dlg)->IsEnabled()); // nothing pushed
}

TEST_F(BmpImport, TransparentPixelsAreBackground)
{
    // Black of alpha 0 (what drawing programs leave around a logo), opaque
    // black, half-transparent red and opaque grey.
    wxImage img(4, 1);
    img.InitAlpha();
    const unsigned char px[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 255}, {255, 0, 0, 128}, {100, 100, 100, 255}};
    for (int x = 0; x < 4; ++x) {
        img.SetRGB(x, 0, px[x][0], px[x][1], px[x][2]);
        img.SetAlpha(x, 0, px[x][3]);
    }
    auto p = Parser(img, "alpha.png");
    const wxImage& got = p->GetImage();
    EXPECT_FALSE(got.HasAlpha());
    const int expect[4][3] = {{255, 255, 255}, {0, 0, 0}, {255, 127, 127}, {100, 100, 100}};
    for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(got.GetRed(x, 0), expect[x][0]);
        EXPECT_EQ(got.GetGreen(x, 0), expect[x][1]);
        EXPECT_EQ(got.GetBlue(x, 0), expect[x][2]);
    }
    // A mask colour is background as well.
    wxImage masked(2, 1);
    masked.SetRGB(0, 0, 1, 2, 3);
    masked.SetRGB(1, 0, 0, 0, 0);
    masked.SetMaskColour(1, 2, 3);
    FlattenOnWhite(masked);
    EXPECT_FALSE(masked.HasMask());
    EXPECT_EQ(masked.GetRed(0, 0), 255);
    EXPECT_EQ(masked.GetRed(1, 0), 0);
}

TEST_F(BmpImport, ImportWritesTheProgramOrNothing)
{
    const std::string path = SaveImage(Solid(40, 20, 0, 0, 0), "logo.png");
    {
        ImageParser p(wxString::FromUTF8(path));
        EXPECT_EQ(std::string(p.GetOutputFileName().utf8_str()), (dir / "logo.nc").string());
        EXPECT_FALSE(p.RunImport(nullptr)); // not loaded
        ASSERT_EQ(p.Load(), 100);
        gtest_machine::ModalScript script({[]() {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                    d->EndModal(wxID_CANCEL);
        }});
        EXPECT_FALSE(p.RunImport(nullptr));
        EXPECT_FALSE(fs::exists(dir / "logo.nc"));
        wxString v;
        EXPECT_FALSE(GuiSettingsFile.GetEntry("BMP_workFeed", v));
    }
    {
        ImageParser p(wxString::FromUTF8(path));
        ASSERT_EQ(p.Load(), 100);
        gtest_machine::ModalScript script({[]() {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                    d->EndModal(wxID_OK);
        }});
        EXPECT_TRUE(p.RunImport(nullptr));
        const std::string program = qvtest::ReadFile(dir / "logo.nc");
        EXPECT_NE(program.find("(converted from: " + path + ")"), std::string::npos);
        EXPECT_NE(program.find("S1000.0"), std::string::npos);
        wxString v;
        EXPECT_TRUE(GuiSettingsFile.GetEntry("BMP_workFeed", v));
        EXPECT_EQ(v, "2500.0");
        EXPECT_TRUE(GuiSettingsFile.GetEntry("BMP_keepAspect", v));
        EXPECT_EQ(v, "1");
    }
    qvtest::WriteFile(dir / "plot.plt", "IN;PD1,1;");
    ImageParser text(wxString::FromUTF8((dir / "plot.plt").string()));
    EXPECT_EQ(text.Load(), 0);
    ImageParser bare(wxString::FromUTF8((dir / "noext").string()));
    EXPECT_EQ(std::string(bare.GetOutputFileName().utf8_str()), (dir / "noext.nc").string());
}

// The dialog's values are kept for the next import; when they cannot be
// written the program is still made, and the operator is told.
TEST_F(BmpImport, SettingsThatCannotBeSavedAreReportedAndTheProgramIsStillWritten)
{
    const std::string path = SaveImage(Solid(40, 20, 0, 0, 0), "unsaved.png");
    ImageParser p(wxString::FromUTF8(path));
    ASSERT_EQ(p.Load(), 100);
    // A folder where the settings file goes: it cannot be replaced.
    const fs::path settings = GuiSettingsFile.GetName().utf8_string();
    ASSERT_FALSE(settings.empty());
    const bool existed = fs::exists(settings);
    const std::string before = existed ? qvtest::ReadFile(settings) : std::string();
    fs::remove(settings);
    fs::create_directory(settings);
    qvtest::WriteFile(settings / "keep", "old\n");
    qvtest::g_boxes.clear();
    const MessageBoxHandler old = SetMessageBoxHandler(&qvtest::RecordBox);
    {
        gtest_machine::ModalScript script({[]() {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                    d->EndModal(wxID_OK);
        }});
        EXPECT_TRUE(p.RunImport(nullptr));
    }
    SetMessageBoxHandler(old);
    fs::remove_all(settings);
    if (existed)
        qvtest::WriteFile(settings, before);
    EXPECT_TRUE(fs::exists(dir / "unsaved.nc"));
    EXPECT_TRUE(qvtest::BoxShown("The bitmap import settings could not be saved in ")) << qvtest::g_boxes.size();
}

// A picture like a scanned drawing: white with black strokes and a grey
// ramp, in each of the three kinds.
wxImage Drawing()
{
    wxImage img(400, 120);
    img.SetRGB(wxRect(0, 0, 400, 120), 255, 255, 255);
    for (int x = 0; x < 400; ++x)
        img.SetRGB(wxRect(x, 90, 1, 30), static_cast<unsigned char>(x * 255 / 399), static_cast<unsigned char>(x * 255 / 399),
                   static_cast<unsigned char>(x * 255 / 399));
    for (int k = 0; k < 8; ++k)
        img.SetRGB(wxRect(10 + 48 * k, 10, 3, 70), 0, 0, 0);
    img.SetRGB(wxRect(10, 40, 380, 2), 0, 0, 0);
    return img;
}

// The program's own assertion handler is in place from the application's
// construction on: a failed check of the toolkit goes to the log with its
// place and is counted for the operation that raised it; no developer
// dialog comes up.
TEST_F(BmpImport, TheProgramsAssertHandlerLogsThePlace)
{
    ASSERT_TRUE(IsAssertHandlerInstalled());
    const fs::path log = dir / "assert_log.txt";
    ASSERT_TRUE(OpenLogFile(wxString::FromUTF8(log.string())));
    const AssertWatch watch;
    EXPECT_FALSE(watch.Raised());
    wxImage invalid;
    EXPECT_EQ(invalid.GetData(), nullptr);
    EXPECT_TRUE(watch.Raised());
    CloseLogFile();
    const std::string text = qvtest::ReadFile(log);
    EXPECT_NE(text.find("assertion \"IsOk()\" failed in GetData() at "), std::string::npos) << text;
    EXPECT_NE(text.find("image.cpp("), std::string::npos) << text;
    EXPECT_NE(text.find("invalid image"), std::string::npos) << text;
    for (wxWindow* w : wxTopLevelWindows)
        EXPECT_FALSE(w->IsShown() && dynamic_cast<wxDialog*>(w)) << w->GetName();
    // Another thread's assertion is that thread's.
    const AssertWatch mine;
    std::thread([] {
        const AssertWatch there;
        wxImage none;
        none.GetWidth();
        EXPECT_TRUE(there.Raised());
    }).join();
    EXPECT_FALSE(mine.Raised());
}

// A BMP, PNG or JPEG cut in half or with bytes flipped is refused by the
// image import with a message that names the file and says why: the chain
// asks no other importer (no "No matching import filter found."), no
// program is written, and no assertion reaches the toolkit's dialog.
TEST_F(BmpImport, ADamagedImageIsRefusedWithItsName)
{
    const struct {
        const char* ext;
        wxBitmapType type;
        size_t keep; // bytes of the signature left whole
    } kinds[] = {{"bmp", wxBITMAP_TYPE_BMP, 2}, {"png", wxBITMAP_TYPE_PNG, 8}, {"jpg", wxBITMAP_TYPE_JPEG, 3}};
    const wxImage drawing = Drawing();
    for (const auto& k : kinds) {
        const fs::path whole = dir / (std::string("whole.") + k.ext);
        ASSERT_TRUE(drawing.SaveFile(wxString::FromUTF8(whole.string()), k.type));
        const std::string bytes = qvtest::ReadFile(whole);
        {
            SCOPED_TRACE(whole.string());
            ImageParser p(wxString::FromUTF8(whole.string()));
            EXPECT_EQ(p.Load(), 100);
            EXPECT_TRUE(p.Error().empty()) << p.Error();
        }
        std::string flipped = bytes;
        for (size_t i = k.keep; i < flipped.size(); i += 13)
            flipped[i] = static_cast<char>(flipped[i] ^ 0xFF);
        const struct {
            const char* name;
            std::string bytes;
        } damaged[] = {{"cut", bytes.substr(0, bytes.size() / 2)}, {"flipped", flipped}};
        for (const auto& d : damaged) {
            const fs::path file = dir / (std::string(d.name) + "." + k.ext);
            SCOPED_TRACE(file.string());
            qvtest::WriteFile(file, d.bytes);
            const wxString name = wxString::FromUTF8(file.string());
            const AssertWatch watch;
            ImageParser p(name);
            EXPECT_EQ(p.Load(), 0);
            EXPECT_FALSE(p.GetImage().IsOk());
            const wxString error = wxString::FromUTF8(p.Error());
            EXPECT_TRUE(error.StartsWith("The image " + name + " cannot be read: ")) << error;
            EXPECT_FALSE(p.RunImport(nullptr));
            // Through the chain: the image importer's reason, nothing else.
            DrawingImportServices services;
            services.image = ImageImporter(nullptr);
            const DrawingImportResult r = ImportDrawing(name, DrawingImporters(services));
            EXPECT_TRUE(r.recognised);
            EXPECT_FALSE(r.written);
            EXPECT_EQ(wxString::FromUTF8(r.message), error);
            EXPECT_FALSE(fs::exists(fs::path(file).replace_extension("nc")));
            std::cout << "  " << d.name << "." << k.ext << ": " << p.Error() << (watch.Raised() ? " (assertion logged)" : "")
                      << "\n";
        }
    }
    // The file names its own shortfall: a BMP whose rows end early, a PNG
    // without its end chunk, a JPEG without its end mark.
    for (const auto& k : kinds) {
        const fs::path whole = dir / (std::string("whole.") + k.ext);
        const std::string bytes = qvtest::ReadFile(whole);
        EXPECT_TRUE(ImageFileShortfall(bytes).empty()) << k.ext;
        EXPECT_FALSE(ImageFileShortfall(bytes.substr(0, bytes.size() - 13)).empty()) << k.ext;
    }
}

} // namespace
