// The axis-name choice and the tool icons and colours.
#include "gui/machine/axisnamechoice.h"
#include "gui/widgets/toolimages.h"
#include "machine/tooltable.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/imaglist.h>

namespace {

// Copies the entries in display order, so that one comparison covers both content and order and a
// failure prints the whole list.
std::vector<std::string> Items(wxChoice* c)
{
    std::vector<std::string> items;
    for (unsigned i = 0; i < c->GetCount(); ++i)
        items.push_back(c->GetString(i).utf8_string());
    return items;
}

} // namespace

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override { frame = new wxFrame(nullptr, wxID_ANY, "test"); }
    // The frame owns the controls created on it and deletes them with itself, so the tests never
    // delete their choices.
    void TearDown() override { frame->Destroy(); }
    wxFrame* frame = nullptr;
};

TEST_F(WidgetTest, AxisNameChoiceFollowsItsMask)
{
    wxChoice* choice = new wxChoice(frame, wxID_ANY);
    // Bit n of the mask offers name n, and bit 0 is the "-" entry: 0b1111 gives "-", X, Y and Z.
    AxisNameChoice names(0b1111, choice, "-");
    EXPECT_EQ(Items(choice), (std::vector<std::string>{"-", "X", "Y", "Z"}));
    names.SelectName(3);
    EXPECT_EQ(choice->GetSelection(), 3);
    EXPECT_EQ(names.GetSelectedName(), 3);
    EXPECT_EQ(names.GetSelectionText(), "Z");

    // Without bit 2, Z moves from position 3 to 2 in the list. The selection follows the name and
    // not the position, so GetSelectedName stays 3.
    names.SetMask(0b1011); // Y removed, the others keep their place
    EXPECT_EQ(Items(choice), (std::vector<std::string>{"-", "X", "Z"}));
    EXPECT_EQ(names.GetSelectionText(), "Z");
    EXPECT_EQ(names.GetSelectedName(), 3);

    names.SetMask(0b1011 | (1 << 20)); // X2 appended
    EXPECT_EQ(Items(choice).back(), "X2");
    names.SelectName(20);
    EXPECT_EQ(names.GetSelectedName(), 20);
    // Name 40 is not in the mask: the control is left without a selection, and the name reads as
    // 0.
    names.SelectName(40);
    EXPECT_EQ(choice->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(names.GetSelectedName(), 0);

    // Without a control the object still keeps its mask and reports name 0.
    AxisNameChoice unbound;
    unbound.SetMask(7);
    EXPECT_EQ(unbound.GetMask(), 7);
    EXPECT_EQ(unbound.GetSelectedName(), 0);
}

TEST_F(WidgetTest, ToolIcons)
{
    std::unique_ptr<wxImageList> list(CreateToolImageList());
    // Icon 0 and the icons 1 to 20 checked below.
    ASSERT_EQ(list->GetImageCount(), 21);
    wxSize size = list->GetSize();
    EXPECT_EQ(size, wxSize(16, 16));
    // Icon 0 is blank, the tool shapes and the question mark are not.
    auto blackPixels = [](int index) {
        // Judges a pixel by its red value alone, dark below 128, which is enough to tell a drawn
        // icon from a blank one.
        wxImage img = CreateToolIcon(index).ConvertToImage();
        int n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (img.GetRed(x, y) < 128)
                    ++n;
        return n;
    };
    EXPECT_EQ(blackPixels(0), 0);
    for (int i = 1; i <= 20; ++i)
        EXPECT_GT(blackPixels(i), 0) << i;
}

TEST_F(WidgetTest, ToolColours)
{
    // The table is shared by the whole program, so it is emptied before and after.
    ToolTable& table = GetToolTable();
    table.Clear();
    ToolRecord t;
    t.number = 4;
    t.colour = 2;
    table.AddTool(t);
    EXPECT_EQ(table.GetToolColour(0), *wxYELLOW);
    EXPECT_EQ(table.GetToolColour(9), *wxBLACK);
    EXPECT_EQ(table.GetToolColour(4), *wxBLACK); // no palette yet
    // Returns the entry number as the red value, so the resulting colour shows which palette entry
    // was asked for.
    SetToolPaletteSource([](int entry) { return wxColour(entry, 0, 0); });
    // Colour index 2 is drawn in palette entry 32, as the 3-D view draws it.
    EXPECT_EQ(table.GetToolColour(4), wxColour(32, 0, 0));
    // Removes the palette source again, so later tests start without one.
    SetToolPaletteSource({});
    table.Clear();
}
