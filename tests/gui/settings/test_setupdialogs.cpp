// The set-up dialogs under the test's X server: the log filter's rows and
// levels, the compensation matrix's fields, the colour picker's one mapping
// of colour index to palette entry, and the two layout-only dialogs.
#include "gui/widgets/toolimages.h"
#include "gui/preview/gcgmaterial.h"
#include "gui/settings/calibaxisdialog.h"
#include "gui/settings/logdialog.h"
#include "gui/settings/materialdialog.h"
#include "gui/tools/materialpicker.h"
#include "gui/settings/matrixdialog.h"
#include "tests/common/screenshot.h"

#include <gtest/gtest.h>
#include <functional>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

namespace {

TEST(LogDialogTest, MaskAndRows)
{
    LogDialog d(nullptr);
    EXPECT_EQ(d.GetTitle(), wxString("Logfile output filter"));
    EXPECT_EQ(d.GetCategoryMask(), 0x10) << "only user actions ticked at first";
    EXPECT_EQ(d.GetPriority(), 2);
    EXPECT_EQ(d.GetCategoryList()->GetString(2), wxString("Trajectory planning"));
    struct Case {
        int in, out;
        std::vector<unsigned> ticked;
    };
    const Case cases[] = {
        {0x3FF0, 0x3FF0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {0x800, 0x800, {2}},
        {0x800 | 0xF | 0x4000 | 0x10000, 0x800, {2}},
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        d.SetCategoryMask(c.in);
        EXPECT_EQ(d.GetCategoryMask(), c.out) << std::hex << c.in;
        for (unsigned row = 0; row < 10; ++row) {
            const bool want = std::find(c.ticked.begin(), c.ticked.end(), row) != c.ticked.end();
            EXPECT_EQ(d.GetCategoryList()->IsChecked(row), want) << std::hex << c.in << " row " << row;
        }
    }
    d.SetPriority(7);
    EXPECT_EQ(d.GetPriority(), 7);
    EXPECT_EQ(d.GetPriorityChoice()->GetStringSelection(), wxString("(0) All"));
    for (int bad : {-1, 8}) {
        d.SetPriority(bad);
        EXPECT_EQ(d.GetPriority(), -1) << bad;
    }
}

TEST(MatrixDialogTest, FieldsShowAndReadTheMatrix)
{
    MatrixDialog d(nullptr);
    EXPECT_EQ(d.GetTitle(), wxString("Axis Compensation Matrix"));
    Matrix3 m;
    m.row[1][1] = 1.0005;
    m.row[0][2] = -0.002;
    m.row[2][0] = 1.05; // outside its range: shown as stored
    d.SetMatrix(m);
    EXPECT_EQ(d.GetField(4)->GetValue(), "1.0005");
    EXPECT_EQ(d.GetField(2)->GetValue(), "-0.002");
    EXPECT_EQ(d.GetField(0)->GetValue(), "1.0");
    EXPECT_EQ(d.GetField(1)->GetValue(), "0.0");
    EXPECT_EQ(d.GetField(6)->GetValue(), "1.05");
    const Matrix3 back = d.GetMatrix();
    for (int ix = 0; ix < 9; ++ix)
        EXPECT_DOUBLE_EQ(back.row[ix / 3][ix % 3], m.row[ix / 3][ix % 3]) << ix;
    // Rows and columns: entry row * 3 + column lies in its window's place.
    EXPECT_EQ(d.GetField(3)->GetName(), "ID_TEXTCTRL6");
    EXPECT_EQ(d.GetField(8)->GetName(), "ID_TEXTCTRL4");
    d.GetField(5)->ChangeValue("abc");
    EXPECT_DOUBLE_EQ(d.GetMatrix().row[1][2], 0.0) << "no number reads as 0";
    qvtest::SaveScreenshot(&d, "matrix_dialog_fields");
    wxCommandEvent reset(wxEVT_BUTTON);
    d.OnResetButton(reset);
    for (int ix = 0; ix < 9; ++ix)
        EXPECT_EQ(d.GetField(ix)->GetValue(), ix % 4 == 0 ? "1.0" : "0.0") << ix;
}

TEST(MatrixDialogTest, SaveTakesAnEditedFieldAsItsRangeHoldsIt)
{
    // Text typed or pasted into a field and saved with the focus still in
    // it is held in the field's range by the dialog's OK; an entry the
    // operator did not touch stays as stored, even outside its range.
    MatrixDialog d(nullptr);
    Matrix3 m;
    m.row[2][0] = 0.05; // stored outside its range
    d.SetMatrix(m);
    const std::pair<int, const char*> edits[] = {{0, "1000"}, {1, "-3"}, {4, "nan"}, {8, "1.0005"}};
    for (const auto& [ix, text] : edits) {
        d.GetField(ix)->ChangeValue(text);
        d.GetField(ix)->MarkDirty(); // as typing leaves it
    }
    ASSERT_TRUE(d.TransferDataFromWindow());
    const Matrix3 back = d.GetMatrix();
    EXPECT_DOUBLE_EQ(back.row[0][0], 1.01);
    EXPECT_DOUBLE_EQ(back.row[0][1], -0.01);
    EXPECT_DOUBLE_EQ(back.row[1][1], 0.99) << "no number reads as 0, held at 0.99";
    EXPECT_DOUBLE_EQ(back.row[2][2], 1.0005);
    EXPECT_DOUBLE_EQ(back.row[2][0], 0.05) << "untouched: as stored";
}

TEST(MaterialPickerTest, OneMappingOfColourIndexToPaletteEntry)
{
    // Without a 3-D view the palette is the preview's own material table.
    GcgMaterial palette;
    SetToolPaletteSource([&](int entry) { return palette.GetColour(entry); });
    EXPECT_EQ(ToolColourPaletteEntry(0), 0);
    EXPECT_EQ(ToolColourPaletteEntry(1), 31);
    EXPECT_EQ(ToolColourPaletteEntry(29), 59);
    EXPECT_EQ(ToolColourPaletteEntry(30), 0);
    EXPECT_EQ(ToolColourPaletteEntry(-1), 0);
    // The 3-D view draws colour index c in material number entry + 1.
    for (int c : {0, 1, 15, 29, 30, 59, 60})
        EXPECT_EQ(ToolColourMaterial(c), ToolColourPaletteEntry(c) + 1) << c;

    MaterialPicker p(nullptr);
    EXPECT_EQ(p.GetTitle(), wxString("Color selection"));
    int index = -5;
    for (int bad : {-1, 60}) {
        p.SetColourIndex(bad);
        EXPECT_EQ(p.GetColour(&index), palette.GetColour(0)) << bad;
        EXPECT_EQ(index, 0);
    }
    p.SetColourIndex(12);
    EXPECT_EQ(p.GetColour(&index), palette.GetColour(42));
    EXPECT_EQ(index, 12);
    // Button k stands for index k and shows its colour.
    for (int k : {0, 1, 17, 29}) {
        wxButton* b = p.GetGridButton(k);
        EXPECT_EQ(b->GetBackgroundColour(), GetToolPaletteColour(k)) << k;
        wxCommandEvent click(wxEVT_BUTTON, b->GetId());
        click.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(p.GetColour(&index), b->GetBackgroundColour()) << k;
        EXPECT_EQ(index, k);
    }
    // The preview button picks nothing.
    wxCommandEvent click(wxEVT_BUTTON, p.GetPreviewButton()->GetId());
    click.SetEventObject(p.GetPreviewButton());
    p.GetPreviewButton()->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(index, 29);
    p.GetColour(&index);
    EXPECT_EQ(index, 29);
    qvtest::SaveScreenshot(&p, "material_picker");
    SetToolPaletteSource(nullptr);
}

TEST(LayoutDialogsTest, MaterialDefinitionAndAxisCalibration)
{
    MaterialDialog m(nullptr);
    EXPECT_EQ(m.GetTitle(), wxString("Material definition"));
    auto* shape = dynamic_cast<wxChoice*>(m.FindWindow("ID_CHOICE2"));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetStringSelection(), wxString("rectangular sheet/box"));
    auto* offset = dynamic_cast<wxChoice*>(m.FindWindow("ID_CHOICE3"));
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->GetCount(), 8u);
    ASSERT_NE(m.FindWindow("ID_BUTTON1"), nullptr);
    EXPECT_FALSE(m.FindWindow("ID_BUTTON1")->IsEnabled());
    for (int i = 1; i <= 6; ++i)
        EXPECT_NE(m.FindWindow(wxString::Format("ID_TEXTCTRL%d", i)), nullptr) << i;
    qvtest::SaveScreenshot(&m, "material_dialog");

    CalibAxisDialog c(nullptr);
    EXPECT_EQ(c.GetPictures().GetImageCount(), 2);
    EXPECT_EQ(c.GetPictures().GetBitmap(1).GetSize(), wxSize(32, 32));
    // The position display: "0" in yellow on dark blue, Arial Black 22 bold.
    wxTextCtrl* position = nullptr;
    std::function<void(wxWindow*)> find = [&](wxWindow* w) {
        for (wxWindow* child : w->GetChildren()) {
            if (auto* t = dynamic_cast<wxTextCtrl*>(child); t && !t->IsEditable())
                position = t;
            find(child);
        }
    };
    find(&c);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->GetValue(), "0");
    EXPECT_EQ(position->GetForegroundColour(), wxColour(255, 255, 128));
    EXPECT_EQ(position->GetBackgroundColour(), wxColour(0, 0, 160));
    EXPECT_TRUE(position->GetFont().IsOk());
    EXPECT_EQ(position->GetFont().GetFaceName(), "Arial Black");
    EXPECT_EQ(position->GetFont().GetPointSize(), 22);
    EXPECT_EQ(position->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    qvtest::SaveScreenshot(&c, "calib_axis_dialog");
}

} // namespace
