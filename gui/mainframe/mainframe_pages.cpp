// The main window's four notebook pages: "Program", "Jog/Setup",
// "Diagnostics" and "Custom", the blocks that recur on them, the
// registration of the shared controls with GUI_Handler and the page's
// coordinate displays.  What a control does belongs to its handler; here
// each is created, named after its id and placed.
#include "gui/mainframe/quorvane2frame.h"

#include "config/logging.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"
#include "gui/listing/textdisplay.h"
#include "gui/mainframe/notebookpage.h"
#include "gui/mainframe/pageicons.h"
#include "gui/state/guiparameters.h"
#include "gui/panels/messagelist.h"
#include "gui/widgets/wxled.h"
#include "motion/backend.h"

#include <algorithm>

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/gbsizer.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

// Builds the main window's notebook with its four pages and connects their controls to the frame.
// CreateLayout makes the shared MainPages object and the GUI_Handler first, then runs the four
// page builders, which leave their control pointers in MainPages, indexed by page or by copy where
// a control recurs. FinishPages comes last because it works on those pointers: it sets the jog
// icons, registers and binds controls, attaches the message mirrors and sizes the window.
// FitFrameToPages measures the pages again and enlarges the window if they need more room.
const char* MainPages::IdName(int id)
{
    // The macro turns each entry of QV_PAGE_IDS into its own name as text, so the table follows
    // the list's order. The lookup relies on the ids counting up in that same order.
    static const char* const names[] = {
#define QV_PAGE_ID_NAME(name) #name,
        QV_PAGE_IDS(QV_PAGE_ID_NAME)
#undef QV_PAGE_ID_NAME
    };
    // The first id is FirstId + 1 and gives index 0; FirstId + 3 gives index 2. An id outside the
    // list yields an empty string, never a null pointer.
    const int i = id - FirstId - 1;
    return i >= 0 && i < static_cast<int>(std::size(names)) ? names[i] : "";
}

// Maps a jog button to its picture number in the icon list; button 0 gives 7, button 2 gives 8.
// The table is positional, so it must follow the order of the button constants. Raising
// JogButtonCount without adding an entry compiles and silently gives the new button picture 0. A
// button out of range gives -1.
int MainPages::JogButtonIcon(int button)
{
    static const int icons[JogButtonCount] = {7,  15, 8,  21, 18, 10, 20, 9,  15, 23, 23,
                                              23, 15, 20, 26, 26, 26, 20, 15, 21, 18, 20};
    return button >= 0 && button < JogButtonCount ? icons[button] : -1;
}

namespace {

// The window name of a page control is its id's name.
template <typename W> W* Named(W* w)
{
    // The id is read back from the finished window, so this suits windows created with an id from
    // MainPages. The LEDs are created with wxID_ANY and do not pass through here.
    w->SetName(MainPages::IdName(w->GetId()));
    return w;
}

// Dialog units of `w`'s font; -1 stays free.
wxSize Dlu(wxWindow* w, int x, int y)
{
    // A negative side is converted as 0 and then put back to -1, so that the result can go
    // straight into a size call where -1 means "no demand". Callers that need one direction use
    // just that part, as in Dlu(parent, -1, 300).y.
    const wxSize px = w->ConvertDialogToPixels(wxSize(x < 0 ? 0 : x, y < 0 ? 0 : y));
    return wxSize(x < 0 ? -1 : px.x, y < 0 ? -1 : px.y);
}

wxColour MenuColour() { return wxSystemSettings::GetColour(wxSYS_COLOUR_MENU); }

// Filled by position in the constants below, in the order disabled, on, off. All three are of the
// same type, so a swapped pair would compile and show the wrong state.
struct LedColours {
    wxColour disabled, on, off;
};
const LedColours FunctionLed{{128, 128, 128}, {255, 255, 0}, {64, 64, 0}};
const LedColours CoolantLed{{128, 128, 128}, {130, 130, 255}, {32, 32, 64}};
const LedColours AlarmLed{{128, 128, 128}, {255, 64, 0}, {63, 16, 0}};

// The LED starts switched off. It has no window name, since its id is wxID_ANY; it is reached
// through the pointer the caller stores.
wxLed* MakeLed(wxWindow* parent, const LedColours& c)
{
    auto* led = new wxLed(parent, wxID_ANY, c.disabled, c.on, c.off);
    led->SwitchOff();
    return led;
}

// A vertical percentage slider that starts at 100, so the range passed in must contain 100; the
// ranges used are 0 to 150, 10 to 150 and 50 to 150. wxSL_INVERSE puts the maximum at the top.
// `right` sets wxSL_RIGHT for the sliders in the "S %" box.
wxSlider* MakeSlider(wxWindow* parent, int id, int min, int max, bool right)
{
    long style = wxSL_VERTICAL | wxSL_INVERSE | wxSL_LABELS;
    if (right)
        style |= wxSL_RIGHT;
    auto* s = Named(new wxSlider(parent, id, 100, min, max, wxDefaultPosition, wxDefaultSize, style));
    s->SetMinSize(Dlu(parent, 37, 50));
    // Limits the height alone; the width of -1 leaves that direction free. Without a limit the
    // slider would follow its stretching sizer to any height.
    s->SetMaxSize(wxSize(-1, Dlu(parent, -1, 300).y));
    s->SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    return s;
}

// wxBU_EXACTFIT drops the toolkit's standard least button size, so the w by h dialog units given
// here decide how small the button may get. That keeps the two-line labels such as "Reset\n100%"
// in narrow columns.
wxButton* MakeExactButton(wxWindow* parent, int id, const wxString& label, int w, int h)
{
    auto* b = Named(new wxButton(parent, id, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT));
    b->SetMinSize(Dlu(parent, w, h));
    return b;
}

// `n` is just the number in the label. A hidden window takes no room in its sizer, so the button
// can be placed now and the layout closes over it until it is shown.
wxButton* MakeHiddenUserFunction(wxWindow* parent, int id, int n)
{
    auto* b = Named(new wxButton(parent, id, wxString::Format(_("User function %d"), n)));
    b->Hide();
    return b;
}

wxBitmap OkStatusPicture()
{
    wxBitmap ok = GUI_Handler::LoadPicture("OK_Status.png");
    // If the picture cannot be loaded, a bitmap of the same 64 x 64 size takes its place, so the
    // status boxes keep their measures.
    if (!ok.IsOk())
        return wxBitmap(64, 64);
    wxImage image = ok.ConvertToImage();
    return wxBitmap(image.Scale(64, 64, wxIMAGE_QUALITY_NORMAL));
}

// A static box as wide as its label needs.  The toolkit's own measure of a
// box is the extent of its children as they were last placed, so a box once
// laid out wide would never again let its page get narrower (a window made
// smaller would cut its pages); what the box holds is counted by its sizer.
class LabelBox : public wxStaticBox {
public:
    LabelBox(wxWindow* parent, const wxString& label) : wxStaticBox(parent, wxID_ANY, label) {}

protected:
    wxSize DoGetBestSize() const override
    {
        int top = 0, other = 0;
        GetBordersForSizer(&top, &other);
        // The 10 extra units allow for the space around the label text. With a label 80 pixels
        // wide, side borders of 5 and a 100% display scale, the width is 80 + 10 + 2 * 5 = 100. A
        // box without a label asks for its borders alone.
        const int text = GetLabel().empty() ? 0 : GetTextExtent(GetLabel()).x + FromDIP(10);
        return wxSize(text + 2 * other, top + other);
    }
};

// A static box sizer and its box, the parent of what the box holds.
std::pair<wxStaticBoxSizer*, wxWindow*> Box(int orient, wxWindow* parent, const wxString& label)
{
    // The box is created here and handed to the sizer, because a sizer given just a label would
    // create a plain wxStaticBox without the size rule of LabelBox. Callers use the second value
    // as the parent of the controls they put into the first.
    auto* s = new wxStaticBoxSizer(new LabelBox(parent, label), orient);
    return {s, s->GetStaticBox()};
}

// The list arrives already created with the page as its parent, so its box becomes a sibling of
// the list and not its parent, unlike with Box. The message list of "Program" and the mirrors on
// the other pages all get their frame and tooltip here.
wxSizer* MessageBlock(wxListCtrl* list)
{
    list->SetToolTip(_("Click right to clear"));
    auto* s = new wxStaticBoxSizer(new LabelBox(list->GetParent(), _("Messages")), wxHORIZONTAL);
    s->Add(list, 1, wxALL | wxEXPAND, 5);
    return s;
}

} // namespace

// --- recurring blocks ----------------------------------------------------------------

wxSizer* Quorvane2Frame::CreateCoordBlock(int page, wxWindow* parent)
{
    MainPages& p = *m_pages;
    // The four tables are indexed by page, so each page's copy of a control has its own id and
    // window name although one method builds them all. A new entry must stand at the position of
    // its page constant.
    static const int zeroIds[4] = {MainPages::ID_RESALL1, MainPages::ID_RESALL2, MainPages::ID_BUTTON3,
                                   MainPages::ID_BUTTON5};
    static const int choiceIds[4] = {MainPages::ID_CHOICE1, MainPages::ID_CHOICE2, MainPages::ID_CHOICE3,
                                     MainPages::ID_CHOICE4};
    static const int lengthIds[4] = {MainPages::ID_TOGGLEBUTTON8, MainPages::ID_TOGGLEBUTTON9,
                                     MainPages::ID_TOGGLEBUTTON10, MainPages::ID_TOGGLEBUTTON11};
    static const int thcIds[4] = {MainPages::ID_TOGGLEBUTTON16, MainPages::ID_TOGGLEBUTTON17,
                                  MainPages::ID_TOGGLEBUTTON19, MainPages::ID_TOGGLEBUTTON18};
    // "Diagnostics" differs in three ways: its grid has eight columns instead of four, it starts
    // with a row of titles, and its large button says "Home all" instead of "Zero all".
    const bool diagnostics = page == MainPages::Diagnostics;
    auto [box, b] = Box(wxHORIZONTAL, parent, _("Coordinates"));
    auto* grid = new wxFlexGridSizer(diagnostics ? 8 : 4, 0, 0);
    if (diagnostics) {
        // These spacers fill the first four cells, so the titles that follow land in columns five
        // to eight. Four and four make a full row, and the button below therefore starts the
        // second one.
        for (int i = 0; i < 4; ++i)
            grid->Add(-1, 5, 1, wxEXPAND, 5);
        // wxTRANSLATE only marks the text for the message catalogue and leaves it as it is; the
        // translation happens in the loop through wxGetTranslation. Using `_()` in both places
        // would translate an already translated text.
        const std::pair<int, const char*> titles[] = {{MainPages::ID_STATICTEXT16, wxTRANSLATE("Limit-")},
                                                      {MainPages::ID_STATICTEXT17, wxTRANSLATE("Home")},
                                                      {MainPages::ID_STATICTEXT18, wxTRANSLATE("Limit+")},
                                                      {MainPages::ID_STATICTEXT19, wxTRANSLATE("Ready")}};
        for (const auto& [id, text] : titles)
            grid->Add(Named(new wxStaticText(b, id, wxGetTranslation(text))), 1,
                      wxTOP | wxLEFT | wxRIGHT | wxALIGN_CENTER_HORIZONTAL, 5);
    }
    // The button is stored under zeroAll on each page, also where it says "Home all".
    // RegisterPageControls and BindPageEvents therefore have to treat the one of "Diagnostics"
    // apart.
    p.zeroAll[page] = MakeExactButton(b, zeroIds[page], diagnostics ? _("Home\nall") : _("Zero\nall"), 30, 22);
    grid->Add(p.zeroAll[page], 1, wxALL | wxALIGN_CENTER, 5);
    grid->Add(Dlu(b, 21, -1).x, -1, 1, wxEXPAND, 5);
    wxArrayString systems;
    // G53 must stay first: the list position then gives the system, with 0 for G53, 1 for G54 and
    // so on up to 6 for G59. The handler for this choice is bound in BindPageEvents.
    systems.Add(_("G53 (machine coordinates)"));
    for (int i = 54; i <= 59; ++i)
        systems.Add(wxString::Format(_("G%d (%s)"), i, _("workpiece offset")));
    p.coordChoice[page] = Named(new wxChoice(b, choiceIds[page], wxDefaultPosition, wxDefaultSize, systems));
    grid->Add(p.coordChoice[page], 1, wxALL | wxALIGN_CENTER, 5);
    p.lengthComp[page] = Named(new wxToggleButton(b, lengthIds[page], _("G49"), wxDefaultPosition, Dlu(b, 24, 22)));
    grid->Add(p.lengthComp[page], 1, wxALL | wxALIGN_CENTER, 5);
    p.thc[page] = Named(new wxToggleButton(b, thcIds[page], _("THC"), wxDefaultPosition, Dlu(b, 24, 22)));
    grid->Add(p.thc[page], 1, wxALL | wxALIGN_CENTER, 5);
    box->Add(grid, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // The grid and its box are remembered per page, because this method returns just the box as a
    // plain sizer and the page builders do not keep it.
    p.coordGrid[page] = grid;
    p.coordBlock[page] = box;
    return box;
}

// Builds two rows, each an LED and its text, for one page. Both are stored under [page][i], and
// RegisterPageControls later uses the same i to give the LED and the text of one alarm the same
// number.
wxSizer* Quorvane2Frame::CreateAlarmPair(int page, wxWindow* parent)
{
    MainPages& p = *m_pages;
    static const int textIds[4][2] = {{MainPages::ID_STATICTEXT6, MainPages::ID_STATICTEXT20},
                                      {MainPages::ID_STATICTEXT21, MainPages::ID_STATICTEXT22},
                                      {MainPages::ID_STATICTEXT7, MainPages::ID_STATICTEXT8},
                                      {MainPages::ID_STATICTEXT23, MainPages::ID_STATICTEXT24}};
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    // Column 1 holds the texts. It takes all the spare width, so the LEDs stay in a narrow column
    // of their own size.
    grid->AddGrowableCol(1);
    for (int i = 0; i < 2; ++i) {
        p.alarmLed[page][i] = MakeLed(parent, AlarmLed);
        grid->Add(p.alarmLed[page][i], 0, wxALL | wxALIGN_CENTER | wxFIXED_MINSIZE, 5);
        p.alarmText[page][i] = Named(
            new wxStaticText(parent, textIds[page][i], i == 0 ? _("Alarm 1") : _("Alarm 2")));
        grid->Add(p.alarmText[page][i], 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    }
    return grid;
}

// The picture starts as the OK status and has a fixed size of 64 x 64. It is stored per page, and
// RegisterPageControls registers the four of them under one number.
wxStaticBitmap* Quorvane2Frame::CreateStatusBitmap(int page, wxWindow* parent)
{
    static const int ids[4] = {MainPages::ID_STATICBITMAP2, MainPages::ID_STATICBITMAP9,
                               MainPages::ID_STATICBITMAP3, MainPages::ID_STATICBITMAP8};
    auto* bitmap = Named(new wxStaticBitmap(parent, ids[page], OkStatusPicture(), wxDefaultPosition, wxSize(64, 64),
                                            wxBORDER_NONE | wxTRANSPARENT_WINDOW | wxFULL_REPAINT_ON_RESIZE));
    bitmap->SetMinSize(wxSize(64, 64));
    bitmap->SetToolTip(_("Emergency Stop active\nplease release button at the machine"));
    m_pages->statusBitmap[page] = bitmap;
    return bitmap;
}

// Returns the box sizer itself and not a plain wxSizer, because "Program" and "Jog/Setup" append
// more to it: the shut-down button and the soft limit pair. Whatever is appended must have
// GetStaticBox() as its parent. "Diagnostics" does not use this method but builds its own status
// box from the same two parts.
wxStaticBoxSizer* Quorvane2Frame::CreateStatusBox(int page, wxWindow* parent)
{
    auto [box, b] = Box(wxHORIZONTAL, parent, _("Status"));
    // Adds one of the two parts: the bitmap at its fixed size or the alarm pair, which stretches
    // with the box.
    const auto add = [&, b = b](bool bitmap) {
        if (bitmap)
            box->Add(CreateStatusBitmap(page, b), 0, wxALL | wxALIGN_CENTER | wxFIXED_MINSIZE, 5);
        else
            box->Add(CreateAlarmPair(page, b), 1, wxALL | wxEXPAND, 5);
    };
    // The two calls take opposite values, so each part is added exactly once. On "Jog/Setup" that
    // gives the bitmap and then the alarms, on the other pages the alarms and then the bitmap.
    const bool bitmapFirst = page == MainPages::JogSetup;
    add(bitmapFirst);
    add(!bitmapFirst);
    return box;
}

// Adds five toggles with their LEDs to a grid that must have two columns. `copy` picks the id and
// the slot in MainPages, so the method may run once for each copy; a second run with the same copy
// would overwrite the stored pointers.
void Quorvane2Frame::CreateFunctionToggles(int copy, wxWindow* parent, wxFlexGridSizer* grid, bool ledFirst)
{
    MainPages& p = *m_pages;
    struct Row {
        // These point at the two-element arrays inside MainPages, so the loop below can fill slot
        // `copy` of the right array without naming the member.
        std::array<wxToggleButton*, 2>* toggle;
        std::array<wxLed*, 2>* led;
        int id[2];
        const char* label;
        const LedColours* colours;
    };
    // The two ids stand in the order of the copies, "Program" first. The position of a row matters
    // as well: the two order tables below and the torch test in the loop refer to rows by index,
    // and the torch is row 2.
    const Row rows[] = {
        {&p.spindleCw, &p.spindleCwLed, {MainPages::ID_TOGGLEBUTTON2, MainPages::ID_TOGGLEBUTTON12},
         wxTRANSLATE("Spindle CW"), &FunctionLed},
        {&p.spindleCcw, &p.spindleCcwLed, {MainPages::ID_TOGGLEBUTTON7, MainPages::ID_TOGGLEBUTTON13},
         wxTRANSLATE("Spindle CCW"), &FunctionLed},
        {&p.plasmaTorch, &p.plasmaTorchLed, {MainPages::ID_TOGGLEBUTTON20, MainPages::ID_TOGGLEBUTTON21},
         wxTRANSLATE("Plasma Torch"), &FunctionLed},
        {&p.floodCoolant, &p.floodCoolantLed, {MainPages::ID_TOGGLEBUTTON3, MainPages::ID_TOGGLEBUTTON15},
         wxTRANSLATE("Flood Coolant"), &CoolantLed},
        {&p.mistCoolant, &p.mistCoolantLed, {MainPages::ID_TOGGLEBUTTON6, MainPages::ID_TOGGLEBUTTON14},
         wxTRANSLATE("Mist Coolant"), &CoolantLed},
    };
    // "Program" lists the torch first; "Jog/Setup" after the spindle.
    static const int programOrder[] = {2, 0, 1, 3, 4};
    static const int jogOrder[] = {0, 1, 2, 3, 4};
    // Picks the sequence in which rows are created, which is also the order of the tab key. For
    // "Program" 2, 0, 1, 3, 4 gives torch, spindle CW, spindle CCW, flood and mist.
    const int* order = copy == MainPages::OnProgram ? programOrder : jogOrder;
    for (int k = 0; k < 5; ++k) {
        const Row& r = rows[order[k]];
        auto* toggle = Named(new wxToggleButton(parent, r.id[copy], wxGetTranslation(r.label)));
        wxLed* led = MakeLed(parent, *r.colours);
        (*r.toggle)[copy] = toggle;
        (*r.led)[copy] = led;
        const int ledFlags = wxALL | wxALIGN_CENTER | wxFIXED_MINSIZE;
        const int toggleFlags = wxALL | wxEXPAND;
        const int border = copy == MainPages::OnProgram ? 5 : 2;
        // The torch row of "Jog/Setup" stretches.
        const int proportion = copy == MainPages::OnJog && order[k] == 2 ? 1 : 0;
        // Each pass adds two cells, a full row, whichever comes first. The caller must make the
        // matching column growable: column 0 when the toggles come first, column 1 when the LEDs
        // do.
        if (ledFirst) {
            grid->Add(led, proportion, ledFlags, 5);
            grid->Add(toggle, proportion, toggleFlags, border);
        } else {
            grid->Add(toggle, proportion, toggleFlags, border);
            grid->Add(led, proportion, ledFlags, 5);
        }
    }
}

// "Program" gets a myTextCtrl and "Jog/Setup" a plain wxTextCtrl, both read-only and showing "-"
// at first. The common pointer type is enough for the rest, which treats both copies alike.
wxTextCtrl* Quorvane2Frame::CreateToolDisplay(int copy, wxWindow* parent, int minWidthDlu)
{
    const int id = copy == MainPages::OnProgram ? MainPages::ID_TEXTCTRL1 : MainPages::ID_TEXTCTRL8;
    wxTextCtrl* t = copy == MainPages::OnProgram
                        ? static_cast<wxTextCtrl*>(new myTextCtrl(parent, id, "-", wxDefaultPosition, wxDefaultSize,
                                                                  wxTE_READONLY | wxTE_CENTRE))
                        : new wxTextCtrl(parent, id, "-", wxDefaultPosition, wxDefaultSize,
                                         wxTE_READONLY | wxTE_CENTRE);
    Named(t);
    t->SetFont(wxFont(18, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Arial Black"));
    t->SetForegroundColour(wxColour(255, 255, 128));
    t->SetBackgroundColour(wxColour(0, 0, 160));
    // Only the width is demanded; the height of -1 is left to the control, which derives it from
    // the large font set above.
    t->SetMinSize(wxSize(Dlu(parent, minWidthDlu, -1).x, -1));
    m_pages->toolDisplay[copy] = t;
    return t;
}

// Index 0 is the pair on "Jog/Setup" and index 1 the one on "Diagnostics". The check box and the
// picture are stored separately, since the box gets an event handler and the picture is registered
// as an indicator.
wxSizer* Quorvane2Frame::CreateSoftLimitPair(int index, wxWindow* parent, int orient)
{
    MainPages& p = *m_pages;
    const int boxId = index == 0 ? MainPages::ID_CHECKBOX5 : MainPages::ID_CHECKBOX2;
    const int picId = index == 0 ? MainPages::ID_STATICBITMAP10 : MainPages::ID_STATICBITMAP4;
    auto* s = new wxBoxSizer(orient);
    p.softLimits[index] = Named(new wxCheckBox(parent, boxId, _("Soft limits")));
    p.softLimits[index]->SetValue(false);
    // The proportion of 1 lets the box take spare width in a row. In a vertical sizer the same
    // value would stretch its height, so there it is 0.
    s->Add(p.softLimits[index], orient == wxHORIZONTAL ? 1 : 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    auto* pic = Named(new wxStaticBitmap(parent, picId, GUI_Handler::LoadPicture("attention.png"), wxDefaultPosition,
                                         wxDefaultSize, wxBORDER_NONE | wxTRANSPARENT_WINDOW));
    pic->SetMinSize(wxSize(32, 32));
    pic->SetBackgroundColour(MenuColour());
    p.softLimitPicture[index] = pic;
    s->Add(pic, 0, wxALL | wxALIGN_CENTER, 5);
    return s;
}

// --- frame and notebook --------------------------------------------------------------

void Quorvane2Frame::CreateLayout()
{
    // Alignment flags are kept as the layout gives them even where a box
    // ignores them in its own direction.
    wxSizerFlags::DisableConsistencyChecks();
    // The order matters here. The host is built on the MainPages object and the GUI_Handler on the
    // host, and the page builders further down write their pointers through m_pages, so all of it
    // must exist before the first page is made.
    m_pages = std::make_unique<MainPages>();
    m_guiHost = std::make_unique<PagesGuiHost>(this, *m_pages);
    // The back end is looked up at each call and not now, so the function may be set before there
    // is one. As long as there is none, the state reads 0.
    m_guiHost->estopState = [this] { return m_backEnd ? m_backEnd->GetEstopState() : 0; };
    m_gui = std::make_unique<GUI_Handler>(m_guiHost.get());
    m_statusLogic = std::make_unique<StatusLogic>();
    // A first minimum for the time until FinishPages; the fitting there replaces it with one
    // measured from the finished pages.
    SetMinSize(wxSize(1024, 600));
    SetBackgroundColour(MenuColour());

    // The nesting is frame, panel1, notebook, page. FitFrameToPages has to refresh the sizes in
    // the opposite direction, from the pages outwards.
    auto* frameSizer = new wxBoxSizer(wxHORIZONTAL);
    auto* panel = Named(new wxPanel(this, MainPages::ID_PANEL1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL));
    m_pages->panel1 = panel;
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    m_notebook = Named(new wxNotebook(panel, MainPages::ID_NOTEBOOK1));
    // The pages are created as children of the notebook before they are added. The order of the
    // AddPage calls below decides the order of the tabs, and `true` selects "Program" as the page
    // shown first.
    wxPanel* program = CreateProgramPage(m_notebook);
    wxPanel* jog = CreateJogPage(m_notebook);
    wxPanel* diagnostics = CreateDiagnosticsPage(m_notebook);
    wxPanel* custom = CreateCustomPage(m_notebook);
    m_notebook->AddPage(program, _("Program"), true);
    m_notebook->AddPage(jog, _("Jog/Setup"));
    m_notebook->AddPage(diagnostics, _("Diagnostics"));
    m_notebook->AddPage(custom, _("Custom"));
    sizer->Add(m_notebook, 1, wxALL | wxEXPAND, 5);
    panel->SetSizer(sizer);
    sizer->Fit(panel);
    sizer->SetSizeHints(panel);
    frameSizer->Add(panel, 1, wxEXPAND, 0);
    SetSizer(frameSizer);
    // Must stay at the end: it reads the page pointers, the message list and the frame's sizer,
    // all of which are set above.
    FinishPages();
}

void Quorvane2Frame::FinishPages()
{
    MainPages& p = *m_pages;
    // The frame owns both icon lists; MainPages gets bare pointers to them. Replacing a list later
    // would also need its pointer in MainPages set anew.
    m_jogIcons.reset(CreateJogIcons());
    m_macroIcons.reset(CreateMacroIcons());
    p.jogIcons = m_jogIcons.get();
    p.macroIcons = m_macroIcons.get();
    // CreateJogPage made these buttons with empty bitmaps, and now that the list exists each gets
    // its picture. All buttons below JogButtonCount must have been created by then: eight on the
    // X/Y pad, ten for Z, A, B, C and W and four for U and V, which makes 22.
    for (int b = 0; b < MainPages::JogButtonCount; ++b)
        p.jog[b]->SetBitmapLabel(m_jogIcons->GetBitmap(MainPages::JogButtonIcon(b)));
    RegisterPageControls();
    m_gui->LoadStatusBitmaps();
    // "Program" is missing because it holds the message list itself. The other pages' mirrors can
    // be attached only now, when the list and all three mirrors are sure to exist, whatever order
    // the pages were built in.
    for (int page : {MainPages::JogSetup, MainPages::Diagnostics, MainPages::Custom})
        p.messageMirror[page]->AttachTo(m_messageList);
    CreateCoordDisplays();
    SetTypedStepValidator();
    BindPageEvents();
    // The power-off button is there with "PowerButtonShow" only.
    p.shutdownButton->Show(guiParameters.PowerButtonShow);
    // Bound at the frame with the button's id. A button event travels up through its parents, so
    // it arrives here from inside the status box on "Program".
    Bind(wxEVT_BUTTON, &Quorvane2Frame::OnPowerOffButton, this, MainPages::ID_BITMAPBUTTON2);
    // Each page was already fitted when it was built, but since then the jog buttons have got
    // their pictures and the coordinate displays were created. The pages are therefore measured
    // again, and the frame after them, because its size depends on theirs.
    for (wxPanel* page : p.page)
        if (wxSizer* s = page->GetSizer()) {
            s->Fit(page);
            s->SetSizeHints(page);
        }
    GetSizer()->Fit(this);
    GetSizer()->SetSizeHints(this);
    // Has to follow the fitting of the frame, as it starts from the minimum and the size that
    // fitting leaves behind.
    FitDefaultSize();
}

void Quorvane2Frame::FitDefaultSize()
{
    // The result is wxNOT_FOUND when the window lies on no display; the first display is used
    // then, since the index must be valid.
    const int display = wxDisplay::GetFromWindow(this);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    wxSize min = GetMinSize(), size = GetSize();
    // Changes `min` and `size` in place. The minimum is set before the size because the fitted one
    // may be larger than the work area and could keep the window from shrinking to it.
    DefaultSizeOnArea(area.GetSize(), min, size);
    SetMinSize(min);
    SetSize(size);
    Centre(wxBOTH);
}

// Works on the numbers alone and touches no window. A minimum of 900 x 700 and a size of 1000 x
// 800 on an area of 1280 x 768 first become 1024 x 700 and 1024 x 800; the area then cuts the size
// to 1024 x 768. On 800 x 480 both end as 800 x 480, as the area comes last and wins over the 1024
// x 600.
void Quorvane2Frame::DefaultSizeOnArea(const wxSize& area, wxSize& min, wxSize& size)
{
    // The fitted size, at least 1024 x 600, and never beyond the work area
    // of the display (a small panel PC keeps the whole window in view).
    min.IncTo(wxSize(1024, 600));
    size.IncTo(min);
    // An area without extent would cut both sizes down to nothing, so it is left out of account.
    if (area.x > 0 && area.y > 0) {
        min.DecTo(area);
        size.DecTo(area);
    }
}

void Quorvane2Frame::FitFrameToPages()
{
    MainPages& p = *m_pages;
    // Returns without effect as long as the layout is not complete, so a call before CreateLayout
    // has finished its sizers does no harm.
    if (!m_notebook || !GetSizer() || !p.panel1 || !p.panel1->GetSizer())
        return;
    // Gives each page a minimum taken from its sizer, including the pages not in view, so that the
    // notebook's size has room for the largest and not just for the selected one.
    for (wxPanel* page : p.page)
        if (page && page->GetSizer())
            page->GetSizer()->SetSizeHints(page);
    // Windows keep their best size once it has been computed. Without this the panel and the frame
    // would be measured from the values before the change. The order goes from the inside out:
    // pages, notebook, panel, frame.
    m_notebook->InvalidateBestSize();
    p.panel1->InvalidateBestSize();
    p.panel1->GetSizer()->SetSizeHints(p.panel1);
    // This is the size of the whole window with title and borders, so it can be compared with
    // GetSize() below.
    const wxSize need = GetSizer()->ComputeFittingWindowSize(this);
    const wxSize min(std::max(need.x, 1024), std::max(need.y, 600));
    SetMinSize(min);
    const wxSize now = GetSize();
    // The window only grows here; a larger one keeps its size, and in each direction the larger
    // value counts. A window of 1100 x 700 with a minimum of 1200 x 600 becomes 1200 x 700.
    if (now.x < min.x || now.y < min.y) {
        SetSize(wxSize(std::max(now.x, min.x), std::max(now.y, min.y)));
        // A window that grew past the screen's edge comes back onto it.
        const int display = wxDisplay::GetFromWindow(this);
        // A window on no display is left where it is, as there is no area to move it into.
        if (display != wxNOT_FOUND) {
            const wxRect area = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
            wxRect r = GetRect();
            // GetRight() is the last column inside the rectangle, hence the + 1 in the new
            // position. On an area from 0 to 1919 a window at 1000 with a width of 1024 ends at
            // 2023 and is moved to 1919 - 1024 + 1 = 896. If it is wider than the area, the
            // maximum keeps its left edge in view and lets the right one stick out.
            if (r.GetRight() > area.GetRight())
                r.x = std::max(area.x, area.GetRight() - r.width + 1);
            if (r.GetBottom() > area.GetBottom())
                r.y = std::max(area.y, area.GetBottom() - r.height + 1);
            // The window is moved only if one of the two corrections changed something.
            if (r.GetPosition() != GetPosition())
                Move(r.GetPosition());
        }
    }
    // Runs also when the size stayed the same, because no size event would then place the changed
    // page contents anew.
    Layout();
}

// The typed step field must exist, so this may run only after CreateJogPage.
void Quorvane2Frame::SetTypedStepValidator()
{
    SetFloatValidator(m_pages->typedStepSize, 0, 1000, nullptr);
}

// --- "Program" -----------------------------------------------------------------------

wxPanel* Quorvane2Frame::CreateProgramPage(wxNotebook* book)
{
    MainPages& p = *m_pages;
    auto* page = Named(new NotebookPage(book, MainPages::ID_PANEL2, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL));
    p.page[MainPages::Program] = page;
    // Three columns: the left and the right one have a share of 0 and keep their own width, while
    // the centre one has 1 and takes all the spare width of the page.
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    p.programSizer = top;

    // Left column: overrides, jog speed and tool, the run box.
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* upper = new wxBoxSizer(wxVERTICAL);
    auto* overrides = new wxBoxSizer(wxHORIZONTAL);
    auto [fBox, fb] = Box(wxVERTICAL, page, _("F %"));
    p.feedBox = fBox->GetStaticBox();
    // The feed controls sit on a panel of their own inside the box, unlike the spindle controls,
    // which are children of their box. The panel needs its own sizer, and that sizer must be
    // fitted to it so that the surrounding box learns how much room it asks for.
    p.feedPanel = Named(new wxPanel(fb, MainPages::ID_PANEL6, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL));
    p.feedPanel->SetBackgroundColour(MenuColour());
    auto* fp = new wxBoxSizer(wxVERTICAL);
    p.feedSlider = MakeSlider(p.feedPanel, MainPages::ID_SLIDER2, 0, 150, false);
    fp->Add(p.feedSlider, 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 1);
    p.feedReset = MakeExactButton(p.feedPanel, MainPages::ID_BUTTON9, _("Reset\n100%"), 24, 22);
    fp->Add(p.feedReset, 0, wxALL | wxEXPAND, 5);
    p.feedPanel->SetSizer(fp);
    fp->Fit(p.feedPanel);
    fp->SetSizeHints(p.feedPanel);
    fBox->Add(p.feedPanel, 1, wxEXPAND, 0);
    overrides->Add(fBox, 0, wxALL | wxEXPAND, 5);

    // One box holds two columns, spindle and third override. overrideBox therefore stands for both
    // of them, whereas feedBox holds the feed alone.
    auto [sBox, sb] = Box(wxHORIZONTAL, page, "S %");
    p.overrideBox = sBox->GetStaticBox();
    auto* spindleColumn = new wxBoxSizer(wxVERTICAL);
    p.spindleSlider = MakeSlider(sb, MainPages::ID_SLIDER1, 10, 150, true);
    spindleColumn->Add(p.spindleSlider, 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 1);
    p.spindleReset = MakeExactButton(sb, MainPages::ID_BUTTON8, _("Reset\n100%"), 24, 22);
    spindleColumn->Add(p.spindleReset, 0, wxALL | wxEXPAND, 5);
    sBox->Add(spindleColumn, 0, wxEXPAND, 0);
    auto* thirdColumn = new wxBoxSizer(wxVERTICAL);
    p.thirdSlider = MakeSlider(sb, MainPages::ID_SLIDER3, 50, 150, true);
    thirdColumn->Add(p.thirdSlider, 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 1);
    p.thirdSetAs100 = MakeExactButton(sb, MainPages::ID_BUTTON15, _("Set as\n100%"), 30, 22);
    thirdColumn->Add(p.thirdSetAs100, 0, wxALL | wxEXPAND, 5);
    p.autoVolt = Named(new wxCheckBox(sb, MainPages::ID_CHECKBOX1, _("Auto volt")));
    p.autoVolt->SetValue(false);
    thirdColumn->Add(p.autoVolt, 0, wxALL | wxEXPAND, 5);
    sBox->Add(thirdColumn, 0, wxEXPAND, 0);
    overrides->Add(sBox, 1, wxRIGHT | wxTOP | wxBOTTOM | wxEXPAND, 5);
    // With the spacer at the end of this column holding a share of 0, the overrides get all the
    // spare height, and the sliders inside grow with it up to their maximum.
    upper->Add(overrides, 8, wxALL | wxEXPAND | wxFIXED_MINSIZE, 5);

    auto [toolBox, tb] = Box(wxHORIZONTAL, page, wxString());
    p.toolBox = toolBox->GetStaticBox();
    // The cells are given as row and column: the jog speed caption and field in rows 0 and 1, the
    // tool display across both columns of row 2, and the tool and trajectory buttons side by side
    // in row 3.
    auto* bag = new wxGridBagSizer(0, 0);
    p.jogSpeedCaption = Named(new wxStaticText(tb, MainPages::ID_STATICTEXT14, _("JogSpeed")));
    bag->Add(p.jogSpeedCaption, wxGBPosition(0, 0), wxDefaultSpan, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    p.jogSpeedText = Named(new myTextCtrl(tb, MainPages::ID_TEXTCTRL6, wxString(), wxDefaultPosition, wxDefaultSize,
                                          wxTE_READONLY));
    p.jogSpeedText->SetMinSize(wxSize(Dlu(tb, 60, -1).x, -1));
    p.jogSpeedText->SetForegroundColour(wxColour(255, 255, 0));
    p.jogSpeedText->SetBackgroundColour(wxColour(0, 0, 160));
    bag->Add(p.jogSpeedText, wxGBPosition(1, 0), wxDefaultSpan, wxALL | wxEXPAND, 5);
    bag->Add(CreateToolDisplay(MainPages::OnProgram, tb, 70), wxGBPosition(2, 0), wxGBSpan(1, 2),
             wxLEFT | wxRIGHT | wxEXPAND, 5);
    p.changeTool[MainPages::OnProgram] = Named(new wxButton(tb, MainPages::ID_BUTTON1, _("Change Tool")));
    bag->Add(p.changeTool[MainPages::OnProgram], wxGBPosition(3, 0), wxDefaultSpan, wxALL | wxALIGN_CENTER, 5);
    p.trajectoryButton = Named(new wxBitmapButton(
        tb, MainPages::ID_BITMAPBUTTON1, wxArtProvider::GetBitmap(wxART_LIST_VIEW, wxART_BUTTON),
        wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW));
    p.trajectoryButton->SetToolTip(_("Trajectory Settings"));
    p.trajectoryButton->SetBackgroundColour(MenuColour());
    bag->Add(p.trajectoryButton, wxGBPosition(3, 1), wxDefaultSpan, wxALL | wxALIGN_RIGHT, 5);
    toolBox->Add(bag, 1, wxALL | wxEXPAND, 1);
    upper->Add(toolBox, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);
    // (No stretching share of its own: it would add to the column's least
    // height what the overrides' share asks.)
    upper->AddStretchSpacer(0);
    left->Add(upper, 1, wxEXPAND, 0);

    auto [runBox, rb] = Box(wxHORIZONTAL, page, wxString());
    // Two columns, filled strictly in the order of the Add calls. A control without an LED must be
    // followed by a spacer for the second column; if one were left out, all the toggles and LEDs
    // after it would swap sides.
    auto* run = new wxFlexGridSizer(2, 0, 0);
    // This button and "Rewind" use the frame's own ids and not those of MainPages, so their window
    // names are set by hand instead of through Named.
    m_startButton = new wxToggleButton(rb, ID_START, _("Start program"));
    m_startButton->SetName("ID_TOGGLEBUTTON1");
    m_startButton->Disable();
    run->Add(m_startButton, 1, wxALL | wxEXPAND, 5);
    // Fills the cell beside the start button and also sets a least width of 10 pixels for the LED
    // column.
    run->Add(10, -1, 1, wxEXPAND, 5);
    m_rewindButton = new wxButton(rb, ID_REWIND, _("Rewind"));
    m_rewindButton->SetName("ID_BUTTON7");
    m_rewindButton->Disable();
    run->Add(m_rewindButton, 1, wxALL | wxEXPAND, 5);
    run->AddSpacer(0);
    // With false each toggle comes first, so the toggles line up under the start button in column
    // 0, the column made growable below.
    CreateFunctionToggles(MainPages::OnProgram, rb, run, false);
    p.editProgram = Named(new wxButton(rb, MainPages::ID_BUTTON12, _("Edit program")));
    p.editProgram->Disable();
    run->Add(p.editProgram, 1, wxALL | wxEXPAND, 5);
    run->AddSpacer(0);
    const int userIds[3] = {MainPages::ID_BUTTON16, MainPages::ID_BUTTON17, MainPages::ID_BUTTON18};
    for (int i = 0; i < 3; ++i) {
        // Slots 0 to 2 belong to this page, and CreateJogPage fills 3 to 5. The label counts from
        // 1 on both pages, so slots 0 and 3 both read "User function 1".
        p.userFunction[i] = MakeHiddenUserFunction(rb, userIds[i], i + 1);
        run->Add(p.userFunction[i], 1, wxALL | wxEXPAND, 5);
        run->AddSpacer(0);
    }
    run->AddGrowableCol(0);
    auto* runColumn = new wxBoxSizer(wxVERTICAL);
    runColumn->Add(run, 1, wxEXPAND, 0);
    // The line the run is in ("Line %d of %d").
    m_lineText = new wxStaticText(rb, wxID_ANY, wxString());
    runColumn->Add(m_lineText, 0, wxALL, 5);
    runBox->Add(runColumn, 1, wxEXPAND, 0);
    left->Add(runBox, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);
    top->Add(left, 0, wxEXPAND, 0);

    // Centre column: the 3-D view above the program listing.
    auto* centre = new wxBoxSizer(wxVERTICAL);
    auto* view = new wxBoxSizer(wxHORIZONTAL);
    // The window made by CreatePreview is kept together with the sizer it sits in, since the sizer
    // is needed to reach or exchange the item that holds it.
    wxWindow* slot = CreatePreview(page);
    slot->SetMinSize(Dlu(page, 130, 100));
    p.previewSlot = slot;
    p.previewSizer = view;
    view->Add(slot, 1, wxALL | wxEXPAND, 5);
    // Spare height is divided 3 to 2 between the view and the listing below it: of 500 spare
    // pixels the view gets 300 and the listing 200.
    centre->Add(view, 3, wxEXPAND, 0);
    auto [listBox, lb] = Box(wxHORIZONTAL, page, _("Program"));
    p.programBox = listBox->GetStaticBox();
    m_programList = new TextDisplay(lb, MainPages::ID_LISTCTRL4, wxDefaultPosition, wxSize(400, 200));
    m_programList->SetName("ID_LISTCTRL4");
    // Narrower at the window's least size; the listing scrolls beyond.
    m_programList->SetMinSize(wxSize(240, 200));
    listBox->Add(m_programList, 1, wxALL | wxEXPAND, 5);
    centre->Add(listBox, 2, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);
    top->Add(centre, 1, wxEXPAND, 0);

    // Right column: coordinates, status, messages.
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(CreateCoordBlock(MainPages::Program, page), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    wxStaticBoxSizer* statusBox = CreateStatusBox(MainPages::Program, page);
    wxWindow* stb = statusBox->GetStaticBox();
    // The button is always created and placed, so the pointer is valid whatever the settings say;
    // FinishPages decides whether it is shown.
    p.shutdownButton = Named(new wxBitmapButton(stb, MainPages::ID_BITMAPBUTTON2, GUI_Handler::LoadPicture("aus.png"),
                                                wxDefaultPosition, wxSize(64, 64),
                                                wxBORDER_NONE | wxTRANSPARENT_WINDOW));
    p.shutdownButton->SetToolTip(_("Shut down the machine"));
    statusBox->Add(p.shutdownButton, 0, wxALL | wxALIGN_CENTER, 5);
    right->Add(statusBox, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);
    // The message list itself lives here; the other pages mirror it.
    auto* messagesParent = page;
    m_messageList = new MessageList(messagesParent, MainPages::ID_LISTCTRL2);
    m_messageList->SetName("ID_LISTCTRL2");
    m_messageList->SetMinSize(Dlu(page, 50, 50));
    SetGlobalMessageList(m_messageList);
    // The only item of the right column with a share, so the messages take all the height that
    // coordinates and status leave over.
    right->Add(MessageBlock(m_messageList), 2, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);
    top->Add(right, 0, wxEXPAND, 0);

    page->SetSizer(top);
    // A first fit of the page by itself. FinishPages repeats it once the icons and the coordinate
    // displays are there.
    top->Fit(page);
    top->SetSizeHints(page);
    return page;
}

// --- "Jog/Setup" ---------------------------------------------------------------------

wxPanel* Quorvane2Frame::CreateJogPage(wxNotebook* book)
{
    MainPages& p = *m_pages;
    auto* page = Named(new NotebookPage(book, MainPages::ID_PANEL3, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL));
    p.page[MainPages::JogSetup] = page;
    // Three rows, so that the page fits a 1024 x 768 window: the jog groups
    // beside the coordinates; speed and step, the functions, the movements
    // with the status; the messages across the page.  For the same fit the
    // speed and step lists are 60 (not 100) DLU wide, the function buttons
    // have 2 px borders, the "Soft limits" box stands beside its picture
    // and the message list asks for 14 DLU of height: the rows give it the
    // rest of the page.
    auto* top = new wxBoxSizer(wxVERTICAL);
    p.jogSizer = top;
    auto* upperRow = new wxBoxSizer(wxHORIZONTAL);
    auto* lowerRow = new wxBoxSizer(wxHORIZONTAL);
    // Despite its name, jogLeftColumn holds the whole lower row with speed and step, functions,
    // movements and status.
    p.jogLeftColumn = lowerRow;

    // The jog groups.
    auto [jogBox, jb] = Box(wxVERTICAL, page, _("Jog"));
    auto* groups = new wxBoxSizer(wxHORIZONTAL);
    // Creates one jog button as a child of the "Jog" box and files it under its number. The bitmap
    // stays empty here because the icon list is not made until FinishPages, which then goes
    // through all the numbers.
    auto makeJog = [&](int button) {
        auto* b = Named(new wxBitmapButton(jb, MainPages::JogButtonId(button), wxBitmap(), wxDefaultPosition,
                                           wxDefaultSize, wxBU_AUTODRAW));
        p.jog[button] = b;
        return b;
    };
    // The nine cells are listed as they are read, row by row, with Y up in the top row and X up in
    // the right column. The -1 marks the centre, which gets a picture instead of a button.
    auto* pad = new wxGridSizer(3, 5, 5);
    const int padCells[9] = {MainPages::JogXDownYUp, MainPages::JogYUp,       MainPages::JogXUpYUp,
                             MainPages::JogXDown,    -1,                      MainPages::JogXUp,
                             MainPages::JogXDownYDown, MainPages::JogYDown, MainPages::JogXUpYDown};
    for (int cell : padCells) {
        if (cell < 0) {
            p.jogPadPicture = Named(new wxStaticBitmap(jb, MainPages::ID_STATICBITMAP6, BlankJogPicture()));
            pad->Add(p.jogPadPicture, 1, wxALL | wxALIGN_CENTER, 5);
        } else {
            pad->Add(makeJog(cell), 1, wxALL | wxALIGN_CENTER, 5);
        }
    }
    groups->Add(pad, 3, wxALL | wxALIGN_CENTER_VERTICAL, 10);
    const wxFont letterFont(12, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    auto letter = [&](int id, const char* text) {
        auto* t = Named(new wxStaticText(jb, id, text));
        t->SetFont(letterFont);
        // Sized in its own font (the toolkit measures the default one until
        // its next style update).
        t->SetMinSize(t->GetTextExtent(text) + wxSize(2, 0));
        return t;
    };
    // Five columns and three rows: the up or counter-clockwise buttons, the letters, then the down
    // or clockwise buttons. The three lists must name the axes in the same order, Z, A, B, C, W,
    // or a letter would stand between the buttons of different axes.
    auto* zabc = new wxFlexGridSizer(5, 0, 0);
    for (int b : {MainPages::JogZUp, MainPages::JogACcw, MainPages::JogBCcw, MainPages::JogCCcw, MainPages::JogWUp})
        zabc->Add(makeJog(b), 1, wxALL | wxALIGN_CENTER, 5);
    const std::pair<int, const char*> letters[] = {{MainPages::ID_STATICTEXT2, "Z"},
                                                   {MainPages::ID_STATICTEXT13, "A"},
                                                   {MainPages::ID_STATICTEXT12, "B"},
                                                   {MainPages::ID_STATICTEXT26, "C"},
                                                   {MainPages::ID_STATICTEXT3, "W"}};
    for (const auto& [id, text] : letters)
        zabc->Add(letter(id, text), 1, wxALL | wxALIGN_CENTER, 5);
    for (int b : {MainPages::JogZDown, MainPages::JogACw, MainPages::JogBCw, MainPages::JogCCw, MainPages::JogWDown})
        zabc->Add(makeJog(b), 1, wxALL | wxALIGN_CENTER, 5);
    groups->Add(zabc, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // A cross around the "U/V" label: V up above it, V down below it, U down on the left and U up
    // on the right. The four corner cells stay empty, which is why this uses positions and not a
    // plain grid.
    auto* uv = new wxGridBagSizer(0, 0);
    uv->Add(makeJog(MainPages::JogVUp), wxGBPosition(0, 1), wxDefaultSpan, wxALL | wxALIGN_CENTER, 5);
    uv->Add(makeJog(MainPages::JogUDown), wxGBPosition(1, 0), wxDefaultSpan, wxALL | wxALIGN_CENTER, 5);
    uv->Add(letter(MainPages::ID_STATICTEXT25, "U/V"), wxGBPosition(1, 1), wxDefaultSpan, wxALL | wxALIGN_CENTER, 5);
    uv->Add(makeJog(MainPages::JogUUp), wxGBPosition(1, 2), wxDefaultSpan, wxALL | wxALIGN_CENTER, 5);
    uv->Add(makeJog(MainPages::JogVDown), wxGBPosition(2, 1), wxDefaultSpan, wxALL | wxALIGN_CENTER, 5);
    groups->Add(uv, 0, wxEXPAND, 0);
    jogBox->Add(groups, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    // A, B, C, U, V and W wait for the jog enabling to find their axis.
    for (int b : {MainPages::JogACcw, MainPages::JogBCcw, MainPages::JogCCcw, MainPages::JogWUp, MainPages::JogACw,
                  MainPages::JogBCw, MainPages::JogCCw, MainPages::JogWDown, MainPages::JogVUp, MainPages::JogUDown,
                  MainPages::JogUUp, MainPages::JogVDown})
        p.jog[b]->Disable();
    upperRow->Add(jogBox, 0, wxALL | wxEXPAND, 5);

    // Speed and step.
    auto [stepBox, sb] = Box(wxHORIZONTAL, page, wxString());
    auto* stepGrid = new wxFlexGridSizer(2, 0, 0);
    auto* speedCell = new wxBoxSizer(wxVERTICAL);
    speedCell->Add(Named(new wxStaticText(sb, MainPages::ID_STATICTEXT5, _("Speed"))), 0, wxALL, 5);
    p.jogSpeedList = Named(new wxListBox(sb, MainPages::ID_LISTBOX1));
    p.jogSpeedList->SetMinSize(Dlu(sb, 60, 60));
    speedCell->Add(p.jogSpeedList, 1, wxALL | wxEXPAND, 5);
    speedCell->Add(Named(new wxStaticText(sb, MainPages::ID_STATICTEXT15, _("selected JogSpeed:"))), 0,
                   wxLEFT | wxRIGHT | wxTOP, 5);
    auto* speedRow = new wxBoxSizer(wxHORIZONTAL);
    p.jogSpeedSelected = Named(new wxTextCtrl(sb, MainPages::ID_TEXTCTRL7, wxString(), wxDefaultPosition,
                                              wxDefaultSize, wxTE_READONLY));
    speedRow->Add(p.jogSpeedSelected, 1, wxALL, 1);
    p.jogSpeedSpin = Named(new wxSpinButton(sb, MainPages::ID_SPINBUTTON1, wxDefaultPosition, wxDefaultSize,
                                            wxSP_VERTICAL | wxSP_ARROW_KEYS));
    p.jogSpeedSpin->SetRange(0, 1000000);
    // Lowers the spin button's own least height, so that the text field beside it sets the height
    // of the row; the expand flag then stretches the button to it.
    p.jogSpeedSpin->SetMinSize(wxSize(-1, Dlu(sb, -1, 10).y));
    speedRow->Add(p.jogSpeedSpin, 0, wxALL | wxEXPAND, 1);
    speedCell->Add(speedRow, 0, wxEXPAND, 0);
    stepGrid->Add(speedCell, 1, wxEXPAND, 0);
    auto* stepCell = new wxBoxSizer(wxVERTICAL);
    stepCell->Add(Named(new wxStaticText(sb, MainPages::ID_STATICTEXT4, _("Step size"))), 0, wxALL, 5);
    auto* typedRow = new wxBoxSizer(wxHORIZONTAL);
    // The check box has no label of its own; the size field next to it in the same row shows what
    // it refers to.
    p.typedStep = Named(new wxCheckBox(sb, MainPages::ID_CHECKBOX4, wxString()));
    typedRow->Add(p.typedStep, 1, wxALL | wxALIGN_BOTTOM, 5);
    // wxTE_PROCESS_ENTER makes the Enter key arrive as an event of this field; without it the key
    // would go to the dialog-style navigation of the panel.
    p.typedStepSize = Named(new myTextCtrl(sb, MainPages::ID_TEXTCTRL5, wxString(), wxDefaultPosition, wxDefaultSize,
                                           wxTE_PROCESS_ENTER | wxTE_RIGHT));
    typedRow->Add(p.typedStepSize, 0, wxLEFT | wxRIGHT, 5);
    stepCell->Add(typedRow, 0, wxEXPAND, 0);
    p.roundPosition = Named(new wxCheckBox(sb, MainPages::ID_CHECKBOX3, _("round position")));
    p.roundPosition->SetValue(true);
    stepCell->Add(p.roundPosition, 0, wxALL, 5);
    p.jogStepList = Named(new wxListBox(sb, MainPages::ID_LISTBOX2, wxDefaultPosition, wxSize(-1, 80)));
    p.jogStepList->SetMinSize(Dlu(sb, 60, 60));
    stepCell->Add(p.jogStepList, 1, wxALL | wxEXPAND, 5);
    stepGrid->Add(stepCell, 1, wxEXPAND, 0);
    stepBox->Add(stepGrid, 1, wxEXPAND, 0);
    lowerRow->Add(stepBox, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);
    auto* moveColumn = new wxBoxSizer(wxVERTICAL);

    // Movements.
    auto [moveBox, mb] = Box(wxHORIZONTAL, page, _("Movements"));
    // This spacer and the one after the grid have equal shares, which keeps the movements in the
    // middle of the box at any width.
    moveBox->AddStretchSpacer(1);
    auto* moves = new wxGridBagSizer(0, 0);
    p.toParkPosition = Named(new wxToggleButton(mb, MainPages::ID_TOGGLEBUTTON4, _("to park position")));
    moves->Add(p.toParkPosition, wxGBPosition(0, 0), wxDefaultSpan, wxALL | wxEXPAND, 5);
    wxArrayString axes;
    // As with the coordinate titles, the texts are marked here and translated in the loop. The
    // position is what identifies a choice independently of the language: 0 all axes, 1 XY only, 2
    // Z not down, 3 Z only.
    for (const char* s : {wxTRANSLATE("all Axes"), wxTRANSLATE("XY only"), wxTRANSLATE("Z not down"),
                          wxTRANSLATE("Z only")})
        axes.Add(wxGetTranslation(s));
    p.moveAxes = Named(new wxChoice(mb, MainPages::ID_CHOICE5, wxDefaultPosition, wxDefaultSize, axes));
    moves->Add(p.moveAxes, wxGBPosition(1, 0), wxDefaultSpan, wxALL | wxEXPAND, 5);
    p.toZeroPosition = Named(new wxToggleButton(mb, MainPages::ID_TOGGLEBUTTON5, _("to zero position")));
    moves->Add(p.toZeroPosition, wxGBPosition(2, 0), wxDefaultSpan, wxALL | wxEXPAND, 5);
    p.rotation = Named(new wxButton(mb, MainPages::ID_BUTTON22, _("Rotation...")));
    moves->Add(p.rotation, wxGBPosition(1, 2), wxDefaultSpan, wxALL | wxALIGN_CENTER, 5);
    moveBox->Add(moves, 0, wxALL | wxALIGN_CENTER, 5);
    moveBox->AddStretchSpacer(1);
    moveColumn->Add(moveBox, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);

    // Middle column: functions and user functions.
    auto* middle = new wxBoxSizer(wxVERTICAL);
    auto [funcBox, fb] = Box(wxVERTICAL, page, _("Functions:"));
    funcBox->Add(CreateToolDisplay(MainPages::OnJog, fb, 90), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    auto* funcRow = new wxBoxSizer(wxHORIZONTAL);
    auto* toggles = new wxFlexGridSizer(2, 0, 0);
    // The LEDs come first on this page, so the toggles are in column 1 and it is that column which
    // takes the spare width.
    toggles->AddGrowableCol(1);
    CreateFunctionToggles(MainPages::OnJog, fb, toggles, true);
    funcRow->Add(toggles, 0, wxALL | wxEXPAND, 5);
    funcRow->Add(Named(new wxStaticLine(fb, MainPages::ID_STATICLINE1, wxDefaultPosition, wxDefaultSize,
                                        wxLI_VERTICAL)),
                 0, wxALL | wxEXPAND, 5);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    p.changeTool[MainPages::OnJog] = Named(new wxButton(fb, MainPages::ID_BUTTON13, _("Change Tool")));
    buttons->Add(p.changeTool[MainPages::OnJog], 0, wxALL | wxEXPAND, 2);
    p.openMdi = Named(new wxButton(fb, MainPages::ID_BUTTON4, _("Open MDI...")));
    buttons->Add(p.openMdi, 0, wxALL | wxEXPAND, 2);
    p.openCamera = Named(new wxToggleButton(fb, MainPages::ID_TOGGLEBUTTON23, _("Open Camera...")));
    p.openCamera->Disable();
    buttons->Add(p.openCamera, 1, wxALL | wxEXPAND, 2);
    p.homeAll = Named(new wxButton(fb, MainPages::ID_BUTTON14, _("Home all")));
    buttons->Add(p.homeAll, 0, wxALL | wxEXPAND, 2);
    p.maintenance = Named(new wxToggleButton(fb, MainPages::ID_TOGGLEBUTTON22, _("Maintenance")));
    buttons->Add(p.maintenance, 0, wxALL | wxEXPAND, 2);
    funcRow->Add(buttons, 1, wxEXPAND, 0);
    funcBox->Add(funcRow, 1, wxALL | wxALIGN_CENTER_HORIZONTAL, 1);
    middle->Add(funcBox, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);
    auto [userBox, ub] = Box(wxVERTICAL, page, _("User functions"));
    auto* userGrid = new wxFlexGridSizer(1, 0, 0);
    userGrid->AddGrowableCol(0);
    const int userIds[3] = {MainPages::ID_BUTTON19, MainPages::ID_BUTTON20, MainPages::ID_BUTTON21};
    for (int i = 0; i < 3; ++i) {
        // The second set of user functions, in slots 3 to 5. Adding 3 to the index keeps the
        // buttons of "Program" in slots 0 to 2 from being overwritten.
        p.userFunction[3 + i] = MakeHiddenUserFunction(ub, userIds[i], i + 1);
        userGrid->Add(p.userFunction[3 + i], 1, wxALL | wxEXPAND, 5);
    }
    userBox->Add(userGrid, 1, wxALL | wxEXPAND, 5);
    middle->Add(userBox, 0, wxALL | wxEXPAND, 5);
    // An empty box would show its header alone: it comes with its buttons.
    p.userFunctionBox = userBox->GetStaticBox();
    p.userFunctionBox->Hide();
    lowerRow->Add(middle, 0, wxEXPAND, 0);

    // Coordinates beside the jog groups; the status below the movements.
    upperRow->AddStretchSpacer(1);
    // The spacer added just before takes the free width of the row, so the coordinates stand at
    // the right edge of the page and the jog groups at the left.
    upperRow->Add(CreateCoordBlock(MainPages::JogSetup, page), 0, wxALL, 5);
    wxStaticBoxSizer* statusBox = CreateStatusBox(MainPages::JogSetup, page);
    // Appended after the bitmap and the alarms that CreateStatusBox has already placed, so the
    // soft limits stand last in the row.
    statusBox->Add(CreateSoftLimitPair(0, statusBox->GetStaticBox(), wxHORIZONTAL), 0, wxALL | wxALIGN_CENTER_VERTICAL,
                   5);
    moveColumn->Add(statusBox, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);
    lowerRow->Add(moveColumn, 0, wxEXPAND, 0);
    top->Add(upperRow, 0, wxEXPAND, 0);
    top->Add(lowerRow, 0, wxEXPAND, 0);
    // Created empty here and connected to the message list in FinishPages.
    auto* mirror = new MessageMirror(page, MainPages::ID_LISTCTRL3);
    mirror->SetName("ID_LISTCTRL3");
    mirror->SetMinSize(Dlu(page, 50, 14));
    p.messageMirror[MainPages::JogSetup] = mirror;
    // The only row of the page with a share: the two rows above keep their height and the messages
    // take the rest.
    top->Add(MessageBlock(mirror), 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);

    page->SetSizer(top);
    top->Fit(page);
    top->SetSizeHints(page);
    return page;
}

// --- "Diagnostics" -------------------------------------------------------------------

wxPanel* Quorvane2Frame::CreateDiagnosticsPage(wxNotebook* book)
{
    MainPages& p = *m_pages;
    auto* page = Named(new NotebookPage(book, MainPages::ID_PANEL5, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL));
    p.page[MainPages::Diagnostics] = page;
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(CreateCoordBlock(MainPages::Diagnostics, page), 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);
    // Takes the spare height between the coordinates and the boxes below, so status and statistics
    // stay at the bottom of the column.
    left->AddStretchSpacer(1);
    auto* boxes = new wxBoxSizer(wxVERTICAL);

    // Built here and not by CreateStatusBox, because the box is vertical and has the buffer row
    // above the status row. The bitmap and alarm methods are shared, so the pointers still land in
    // the slots of this page.
    auto [statusBox, stb] = Box(wxVERTICAL, page, _("Status"));
    auto* bufferRow = new wxBoxSizer(wxHORIZONTAL);
    bufferRow->Add(Named(new wxStaticText(stb, MainPages::ID_STATICTEXT9, _("Lookahead Buffer"))), 0,
                   wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // The range is 500, so a fill level has to be given on a scale from 0 to 500 and not as a
    // percentage.
    p.lookahead = Named(new wxGauge(stb, MainPages::ID_GAUGE1, 500, wxDefaultPosition, Dlu(stb, 129, 9),
                                    wxGA_HORIZONTAL | wxGA_SMOOTH));
    p.lookahead->SetMinSize(Dlu(stb, 133, 10));
    bufferRow->Add(p.lookahead, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    statusBox->Add(bufferRow, 0, wxEXPAND, 0);
    auto* stateRow = new wxBoxSizer(wxHORIZONTAL);
    stateRow->Add(CreateStatusBitmap(MainPages::Diagnostics, stb), 0, wxALL | wxALIGN_CENTER | wxFIXED_MINSIZE, 5);
    stateRow->Add(CreateAlarmPair(MainPages::Diagnostics, stb), 1, wxALL | wxEXPAND, 5);
    stateRow->Add(CreateSoftLimitPair(1, stb, wxHORIZONTAL), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    statusBox->Add(stateRow, 1, wxALL | wxEXPAND, 1);
    boxes->Add(statusBox, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);

    auto [statBox, sb] = Box(wxHORIZONTAL, page, _("Statistics"));
    // Three columns for caption, value and button. The cells are filled in call order, so each row
    // below must supply exactly three.
    auto* stats = new wxFlexGridSizer(3, 0, 0);
    stats->AddGrowableCol(1);
    // Only creates the field; the caller adds it to the grid. `caption` below does both, so for
    // each row the caption has to be called first and the field added after it.
    auto value = [&](int id) {
        return Named(new wxTextCtrl(sb, id, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY | wxTE_RIGHT));
    };
    auto caption = [&](int id, const wxString& text) {
        stats->Add(Named(new wxStaticText(sb, id, text)), 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    };
    caption(MainPages::ID_STATICTEXT1, _("User Time"));
    p.userTime = value(MainPages::ID_TEXTCTRL2);
    stats->Add(p.userTime, 1, wxALL | wxEXPAND, 5);
    p.resetUserTime = Named(new wxButton(sb, MainPages::ID_BUTTON2, _("Reset")));
    stats->Add(p.resetUserTime, 1, wxALL | wxALIGN_CENTER, 5);
    caption(MainPages::ID_STATICTEXT10, _("Total  Time"));
    p.totalTime = value(MainPages::ID_TEXTCTRL3);
    stats->Add(p.totalTime, 1, wxALL | wxEXPAND, 5);
    // The total time has no reset button. The empty spacer holds its cell, otherwise the "Part
    // Count" caption would move up into the third column.
    stats->AddSpacer(0);
    caption(MainPages::ID_STATICTEXT11, _("Part Count"));
    p.partCount = value(MainPages::ID_TEXTCTRL4);
    stats->Add(p.partCount, 1, wxALL | wxEXPAND, 5);
    p.resetPartCount = Named(new wxButton(sb, MainPages::ID_BUTTON11, _("Reset")));
    stats->Add(p.resetPartCount, 1, wxALL | wxALIGN_CENTER, 5);
    stats->AddSpacer(0);
    // The last row is empty to the eye. Its middle cell gives the value column a least width of 90
    // dialog units, and the spacers on both sides keep it in that column.
    stats->Add(Dlu(sb, 90, -1).x, 0, 1, wxEXPAND, 5);
    stats->AddSpacer(0);
    statBox->Add(stats, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    boxes->Add(statBox, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);
    left->Add(boxes, 0, wxEXPAND, 0);
    top->Add(left, 0, wxEXPAND, 0);

    auto* right = new wxBoxSizer(wxVERTICAL);
    auto* io = new wxBoxSizer(wxHORIZONTAL);
    auto [inBox, ib] = Box(wxVERTICAL, page, _("Inputs"));
    p.inputs = Named(new wxCheckListBox(ib, MainPages::ID_CHECKLISTBOX2, wxDefaultPosition, wxDefaultSize, 0,
                                        nullptr, wxVSCROLL | wxHSCROLL));
    p.inputs->SetMinSize(Dlu(ib, 60, 150));
    // (Narrow borders at the lists' sides and 60 DLU least widths, grown to
    // the signals' names when the lists are filled: at 1024 x 768 the page
    // has no width to spare beside the signals' whole names.)
    inBox->Add(p.inputs, 1, wxTOP | wxBOTTOM | wxEXPAND, 5);
    io->Add(inBox, 1, wxRIGHT | wxBOTTOM | wxEXPAND, 5);
    auto [outBox, ob] = Box(wxHORIZONTAL, page, _("Outputs"));
    p.outputs = Named(new wxCheckListBox(ob, MainPages::ID_CHECKLISTBOX1, wxDefaultPosition, wxDefaultSize, 0,
                                         nullptr, wxVSCROLL | wxHSCROLL));
    p.outputs->SetMinSize(Dlu(ob, 60, 150));
    outBox->Add(p.outputs, 1, wxTOP | wxBOTTOM | wxEXPAND, 5);
    io->Add(outBox, 1, wxRIGHT | wxBOTTOM | wxEXPAND | wxFIXED_MINSIZE, 5);
    // Spare height is split 4 to 3 between the input and output lists and the messages below them.
    right->Add(io, 4, wxEXPAND, 0);
    m_messageMirror = new MessageMirror(page, MainPages::ID_LISTCTRL1, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    m_messageMirror->SetName("ID_LISTCTRL1");
    m_messageMirror->SetMinSize(Dlu(page, 120, 100));
    // The frame's own member and this slot point to the same window; FinishPages attaches it
    // through the slot.
    p.messageMirror[MainPages::Diagnostics] = m_messageMirror;
    right->Add(MessageBlock(m_messageMirror), 3, wxALL | wxEXPAND, 5);
    top->Add(right, 1, wxEXPAND, 0);

    page->SetSizer(top);
    top->Fit(page);
    top->SetSizeHints(page);
    return page;
}

// --- "Custom" ------------------------------------------------------------------------

wxPanel* Quorvane2Frame::CreateCustomPage(wxNotebook* book)
{
    MainPages& p = *m_pages;
    auto* page = Named(new NotebookPage(book, MainPages::ID_PANEL4, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL));
    p.page[MainPages::Custom] = page;
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto [macroBox, mb] = Box(wxVERTICAL, page, _("User Macros"));
    p.macroList = Named(new wxListCtrl(mb, MainPages::ID_LISTCTRL5, wxDefaultPosition, wxDefaultSize,
                                       wxLC_ICON | wxLC_SINGLE_SEL));
    p.macroList->SetMinSize(Dlu(mb, 220, 200));
    macroBox->Add(p.macroList, 1, wxALL | wxEXPAND, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    p.invokeMacro = Named(new wxButton(mb, MainPages::ID_BUTTON6, _("Invoke")));
    p.invokeMacro->Disable();
    buttons->Add(p.invokeMacro, 1, wxALL, 5);
    p.abortMacro = Named(new wxButton(mb, MainPages::ID_BUTTON10, _("Abort")));
    p.abortMacro->Disable();
    buttons->Add(p.abortMacro, 1, wxALL, 5);
    macroBox->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 5);
    left->Add(macroBox, 4, wxALL | wxEXPAND, 5);
    // The right column has a share of 0, so the list of macros takes all the spare width of the
    // page.
    top->Add(left, 2, wxEXPAND, 0);

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(CreateCoordBlock(MainPages::Custom, page), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    right->Add(CreateStatusBox(MainPages::Custom, page), 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 5);
    auto* mirror = new MessageMirror(page, MainPages::ID_LISTCTRL6, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    mirror->SetName("ID_LISTCTRL6");
    mirror->SetMinSize(Dlu(page, 120, 120));
    p.messageMirror[MainPages::Custom] = mirror;
    right->Add(MessageBlock(mirror), 3, wxALL | wxEXPAND, 5);
    top->Add(right, 0, wxEXPAND, 0);

    page->SetSizer(top);
    top->Fit(page);
    top->SetSizeHints(page);
    return page;
}

// --- registration ----------------------------------------------------------------------

void Quorvane2Frame::RegisterPageControls()
{
    MainPages& p = *m_pages;
    GUI_Handler& g = *m_gui;
    const int P = MainPages::OnProgram, J = MainPages::OnJog;
    g.RegisterControl(GuiToggle, 1, m_startButton);
    g.RegisterControl(GuiPushButton, 6, m_rewindButton);
    g.RegisterControl(GuiPushButton, 5, p.editProgram);
    // Both copies of a function are registered under the same number, each toggle together with
    // its LED. A command or a state for, say, number 7 therefore concerns "Spindle CW" on
    // "Program" and on "Jog/Setup" alike. A further copy must be added here as well, or it would
    // stay out of step.
    for (int c : {P, J}) {
        g.RegisterControl(GuiToggle, 7, p.spindleCw[c], p.spindleCwLed[c]);
        g.RegisterControl(GuiToggle, 8, p.spindleCcw[c], p.spindleCcwLed[c]);
        g.RegisterControl(GuiToggle, 10, p.floodCoolant[c], p.floodCoolantLed[c]);
        g.RegisterControl(GuiToggle, 9, p.mistCoolant[c], p.mistCoolantLed[c]);
    }
    for (int c : {P, J})
        g.RegisterControl(GuiToggle, 43, p.plasmaTorch[c], p.plasmaTorchLed[c]);
    for (wxToggleButton* t : p.lengthComp)
        g.RegisterControl(GuiToggle, 11, t);
    for (wxToggleButton* t : p.thc)
        g.RegisterControl(GuiToggle, 41, t);
    g.RegisterControl(GuiToggle, 42, p.autoVolt);
    g.RegisterControl(GuiToggle, 47, p.maintenance);
    for (int c : {P, J})
        g.RegisterControl(GuiPushButton, 13, p.changeTool[c]);
    g.RegisterControl(GuiPushButton, 18, p.feedReset);
    g.RegisterControl(GuiPushButton, 19, p.spindleReset);
    g.RegisterControl(GuiPushButton, 44, p.thirdSetAs100);
    // The large button of "Diagnostics" shares its number with "Home all" on "Jog/Setup". The
    // buttons stored beside it in zeroAll zero the axes and so get another number in the loop
    // below.
    g.RegisterControl(GuiPushButton, 40, p.zeroAll[MainPages::Diagnostics]);
    g.RegisterControl(GuiPushButton, 40, p.homeAll);
    for (int page : {MainPages::Program, MainPages::JogSetup, MainPages::Custom})
        g.RegisterControl(GuiPushButton, 22, p.zeroAll[page]);
    // The remainder pairs the two sets: slots 0 and 3 get 48, slots 1 and 4 get 49, slots 2 and 5
    // get 50. This rests on CreateJogPage storing its buttons three places after those of
    // "Program".
    for (int i = 0; i < 6; ++i)
        g.RegisterControl(GuiPushButton, 48 + i % 3, p.userFunction[i]);

    // From here on the controls are registered as indicators, by kind and number. Several windows
    // may stand under one number, one for each page that shows the value.
    g.RegisterIndicator(GuiSlider, 10002, p.feedSlider);
    g.RegisterIndicator(GuiSlider, 10003, p.spindleSlider);
    g.RegisterIndicator(GuiSlider, 10006, p.thirdSlider);
    g.RegisterIndicator(GuiTextField, 10004, p.jogSpeedText);
    for (wxTextCtrl* t : p.toolDisplay)
        g.RegisterIndicator(GuiTextField, 10009, t);
    for (int page : {MainPages::JogSetup, MainPages::Program, MainPages::Diagnostics, MainPages::Custom})
        g.RegisterIndicator(GuiPicture, 10001, p.statusBitmap[page]);
    for (wxStaticBitmap* b : p.softLimitPicture)
        g.RegisterIndicator(GuiPicture, 10005, b);
    // Alarm 1 gets 10007 and alarm 2 gets 10008 on all pages. The loop further down registers the
    // texts under the same two numbers; the kind, LED or static text, tells them apart.
    for (int i = 0; i < 2; ++i)
        for (int page = 0; page < MainPages::PageCount; ++page)
            g.RegisterIndicator(GuiLed, 10007 + i, p.alarmLed[page][i]);
    for (int i = 0; i < 2; ++i)
        for (int page = 0; page < MainPages::PageCount; ++page)
            g.RegisterIndicator(GuiStaticText, 10007 + i, p.alarmText[page][i]);
}

// Connects the page controls in two ways: coordinate choice, tool length, zeroing, page change and
// soft limits go to handlers of the frame, while the others go to the GUI_Handler. For the latter
// the controls must be known there, which is why FinishPages calls RegisterPageControls first.
void Quorvane2Frame::BindPageEvents()
{
    MainPages& p = *m_pages;
    for (wxChoice* c : p.coordChoice)
        c->Bind(wxEVT_CHOICE, &Quorvane2Frame::OnCoordSystemChoice, this);
    for (wxToggleButton* t : p.lengthComp)
        t->Bind(wxEVT_TOGGLEBUTTON, &Quorvane2Frame::OnLengthCompToggle, this);
    // "Diagnostics" is left out because its button of this array means "Home all" and must not
    // start the zeroing.
    for (int page : {MainPages::Program, MainPages::JogSetup, MainPages::Custom})
        p.zeroAll[page]->Bind(wxEVT_BUTTON, &Quorvane2Frame::OnZeroAxisButton, this);
    m_notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &Quorvane2Frame::OnNotebookPageChanged, this);
    for (wxCheckBox* box : p.softLimits)
        box->Bind(wxEVT_CHECKBOX, &Quorvane2Frame::OnSoftLimitsCheck, this);
    // The shared overrides, maintenance and user-function controls reach
    // their operations through the registry.
    for (wxWindow* w : {static_cast<wxWindow*>(p.feedReset), static_cast<wxWindow*>(p.spindleReset)})
        w->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_gui->OnCommand(e); });
    // A slider event comes with each change while the thumb is being dragged, so the operation
    // behind it runs many times in one movement. Setting the value from code sends no such event.
    for (wxSlider* s : {p.feedSlider, p.spindleSlider, p.thirdSlider})
        s->Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) { m_gui->OnCommand(e); });
    p.maintenance->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) { m_gui->OnCommand(e); });
    // Covers all six buttons, also while they are hidden, so showing one later needs no further
    // binding.
    for (wxButton* b : p.userFunction)
        b->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_gui->OnCommand(e); });
}

// The text is taken from the display on "Program", whichever page is in view. The result is null
// while that display does not exist, so callers have to test it.
wxTextCtrl* Quorvane2Frame::GetPositionText(int axis) const
{
    return m_coordDisplays[MainPages::Program] ? m_coordDisplays[MainPages::Program]->GetAxisValue(axis) : nullptr;
}
