/*
 * Builds the tabbed dialog for the listing's colours and font styles, the toolpath graphics, the
 * tool tips and the screen and editor options, on top of the shared guiParameters. Settings reach
 * that object on two paths. A style row writes its change at once and redraws the sample program
 * from it. The other pages keep their values in the controls from LoadValues, which the
 * constructor runs, until StoreValues copies them back and writes the settings file. The two reset
 * buttons act on guiParameters directly.
 */
#include "gui/settings/guisettings.h"

#include "gui/widgets/dialogbuttons.h"
#include "config/configfiles.h"
#include "config/formatting.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"
#include "gui/widgets/richtextdisplay.h"
#include "gui/state/guiparameters.h"
#include "platform/shellopen.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <cmath>

namespace {

// One row of the style page: the text class it shows and edits, and a second class that receives
// the same change, or -1 for none.
struct StyleRow {
    const char* label;
    int primary, mirror;
};
// The row number links this table with rowLabel, rowColour, rowBold and rowItalic. With fewer
// entries than kStyleRows the remaining rows would get a null label and slot 0 twice. wxTRANSLATE
// only marks a text for the catalogue; the constructor translates it at run time.
const StyleRow kRows[GUISettings::kStyleRows] = {
    {wxTRANSLATE("Comments"), TextCOMMENT, TextDEFAULT},
    {wxTRANSLATE("Default Text"), TextACTIVE, TextIDENTIFIER},
    {wxTRANSLATE("Strings"), TextSTRING, -1},
    {wxTRANSLATE("Line Numbers"), TextLINENR, -1},
    {wxTRANSLATE("Labels"), TextLABEL, -1},
    {wxTRANSLATE("Feed value"), TextFEED, -1},
    {wxTRANSLATE("Spindle value"), TextSPINDLE, -1},
    {wxTRANSLATE("Tools"), TextTOOL, -1},
    {wxTRANSLATE("Parameter"), TextPARAM, -1},
    {wxTRANSLATE("Macro language"), TextKEYWORD1, TextKEYWORD2},
    {wxTRANSLATE("moving G-Codes"), TextMOVINGGS, -1},
    {wxTRANSLATE("none moving G-Codes"), TextNONEMOVINGGS, -1},
    {wxTRANSLATE("Control M-commands"), TextCONTROLMS, -1},
    {wxTRANSLATE("M-commands"), TextMS, -1},
    {wxTRANSLATE("Coordinate IDs"), TextCOORD, -1},
    {wxTRANSLATE("Numbers"), TextNUMBER, -1},
    {wxTRANSLATE("Operators"), TextOPERATOR, -1},
    {wxTRANSLATE("Inputs"), TextINPUT, -1},
    {wxTRANSLATE("Outputs"), TextOUTPUT, -1},
    {wxTRANSLATE("Variables"), TextVARIABLE, -1},
    {wxTRANSLATE("Special commands"), TextSPECIAL, -1},
};

// Starts at the minimum; LoadValues sets the real position later.
wxSlider* Slider(wxWindow* parent, int min, int max)
{
    return new wxSlider(parent, wxID_ANY, min, min, max, wxDefaultPosition, wxSize(260, -1),
                        wxSL_HORIZONTAL | wxSL_LABELS | wxSL_MIN_MAX_LABELS);
}

} // namespace

// No range check: row has to lie in 0..kStyleRows - 1.
int GUISettings::PrimarySlot(int row) { return kRows[row].primary; }
// May return -1, so test the result before using it as an index.
int GUISettings::MirrorSlot(int row) { return kRows[row].mirror; }

// The lines mix comments, feed, spindle and tool words, macro statements and variables, so that a
// changed style has text to show on.
wxString GUISettings::SampleProgram()
{
    const char* const lines[] = {"Text before the % Startlabel was ignored", "and looks like comments", "", "%",
                                 "(Comment after %)", "N300 G49 G54 (Comment)", "N310 T1", "N320 M3",
                                 "N330 G0 X100.0 Y100.0", "N335 G4 D50", "N340 G1 X200 F300 S2000",
                                 "N350 REPEAT=3", "N360 M98 P555", "N370 NEXT", "", "N380 M30", "",
                                 "N390 O555", "N400 PRINT \"Subprogram entered\"", "N410 L51", "N420 #55 = 10",
                                 "N430 #O1=0", "N440 IF #I=5 THEN ", "N450 M99", "",
                                 "N460 nonspecific text or wrong identifier", ""};
    wxString text;
    // Each entry gets a line end, the empty last one too: "\n" after index 4, the comment behind
    // the %, and "\r" after the others.
    for (size_t i = 0; i < sizeof lines / sizeof lines[0]; ++i)
        text += wxString(lines[i]) + (i == 4 ? "\n" : "\r");
    return text;
}

// The controls are created first, then the handlers are bound and the values loaded, because
// LoadValues and RefreshSample use the controls without null checks. The style rows are filled
// here, not in LoadValues.
GUISettings::GUISettings(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("GUI-Settings"), pos, size, wxDEFAULT_DIALOG_STYLE)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* book = new wxNotebook(this, wxID_ANY);

    // --- GCode Lexer
    auto* lexer = new wxPanel(book, wxID_ANY);
    auto* lexerRow = new wxBoxSizer(wxHORIZONTAL);
    auto* grid = new wxFlexGridSizer(4, 0, 0);
    for (int r = 0; r < kStyleRows; ++r) {
        // The label text follows after the layout has been computed; the fixed width keeps that
        // from mattering.
        rowLabel[r] = new wxTextCtrl(lexer, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(170, -1),
                                     wxTE_READONLY);
        rowColour[r] = new wxColourPickerCtrl(lexer, wxID_ANY, *wxBLACK);
        rowBold[r] = new wxCheckBox(lexer, wxID_ANY, _("bold"));
        rowItalic[r] = new wxCheckBox(lexer, wxID_ANY, _("italic"));
        grid->Add(rowLabel[r], 0, wxALL | wxALIGN_CENTER_VERTICAL, 1);
        grid->Add(rowColour[r], 0, wxALL | wxALIGN_CENTER_VERTICAL, 1);
        grid->Add(rowBold[r], 0, wxALL | wxALIGN_CENTER_VERTICAL, 1);
        grid->Add(rowItalic[r], 0, wxALL | wxALIGN_CENTER_VERTICAL, 1);
    }
    lexerRow->Add(grid, 3, wxALL | wxEXPAND, 5);
    sample = new RichTextDisplay(lexer, wxID_ANY, wxDefaultPosition, wxSize(420, 400), "RichTextDisplay", true);
    lexerRow->Add(sample, 4, wxALL | wxEXPAND, 5);
    lexer->SetSizer(lexerRow);
    book->AddPage(lexer, _("GCode Lexer"), true);

    // --- Grafic
    auto* grafic = new wxPanel(book, wxID_ANY);
    auto* graficCol = new wxBoxSizer(wxVERTICAL);
    auto* res = new wxStaticBoxSizer(wxVERTICAL, grafic, _("Line resolution"));
    // Controls inside a wxStaticBoxSizer take its static box as their parent, as wxWidgets
    // recommends; the other group boxes do the same.
    wxWindow* rb = res->GetStaticBox();
    auto* boxes = new wxBoxSizer(wxHORIZONTAL);
    optimization = new wxCheckBox(rb, wxID_ANY, _("Optimization activated"));
    autoOptimization = new wxCheckBox(rb, wxID_ANY, _("Auto optimization according to filesize"));
    boxes->Add(optimization, 0, wxALL, 5);
    boxes->Add(autoOptimization, 0, wxALL, 5);
    res->Add(boxes);
    // A wide literal, so that the µ does not depend on the narrow encoding in force.
    res->Add(new wxStaticText(rb, wxID_ANY, _(L"Grafic resolution in µm\nvs. speed"), wxDefaultPosition,
                              wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL),
             0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    auto* resLine = new wxBoxSizer(wxHORIZONTAL);
    resLine->Add(new wxStaticText(rb, wxID_ANY, _("high\nslow")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // Counts thousandths of OptDist: 50 on the slider is 0.05.
    resolution = Slider(rb, 1, 2000);
    resLine->Add(resolution, 1, wxALL, 5);
    resLine->Add(new wxStaticText(rb, wxID_ANY, _("low\nfast")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    res->Add(resLine, 0, wxEXPAND);
    res->Add(new wxStaticText(rb, wxID_ANY,
                              _("Changing this value takes no effect untill the loaded program is re-parsed. ")),
             0, wxALL, 5);
    graficCol->Add(res, 0, wxALL | wxEXPAND, 5);
    auto* cpu = new wxStaticBoxSizer(wxHORIZONTAL, grafic, _("CPU load limit"));
    cpu->Add(new wxStaticText(cpu->GetStaticBox(), wxID_ANY,
                              _("Grafic cut off time in ms.\n(If the resfresh time is higher, the grafic will\nnot "
                                "be displayed while machine is running)")),
             0, wxALL, 5);
    cutOff = Slider(cpu->GetStaticBox(), 100, 1500);
    cutOff->SetTickFreq(50);
    cpu->Add(cutOff, 1, wxALL, 5);
    graficCol->Add(cpu, 0, wxALL | wxEXPAND, 5);
    auto* mem = new wxStaticBoxSizer(wxVERTICAL, grafic, _("Memory limit"));
    auto* memGrid = new wxFlexGridSizer(2, 0, 0);
    wxWindow* mb = mem->GetStaticBox();
    memGrid->Add(new wxStaticText(mb, wxID_ANY, _("Toolpath preview max. lines (x1000)")), 0,
                 wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // Counts thousands of lines: the range stands for 10,000 to 10,000,000 lines.
    previewLines = Slider(mb, 10, 10000);
    memGrid->Add(previewLines, 1, wxALL, 5);
    memGrid->Add(new wxStaticText(mb, wxID_ANY, _("Toolpath preview cut off mode")), 0,
                 wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // The position in this list is the value kept in PreviewCutMode. A new mode therefore belongs
    // at the end, and the upper bound in LoadValues has to grow with it.
    cutMode = new wxChoice(mb, wxID_ANY);
    cutMode->Append(_("cut at end (display only first x lines)"));
    cutMode->Append(_("cut out middle (display start + end)"));
    cutMode->Append(_("interleaved (display every x-th line)"));
    memGrid->Add(cutMode, 0, wxALL, 5);
    memGrid->Add(new wxStaticText(mb, wxID_ANY, _("Current toolpath max. lines (x1000)")), 0,
                 wxALL | wxALIGN_CENTER_VERTICAL, 5);
    toolPathLines = Slider(mb, 10, 1000);
    memGrid->Add(toolPathLines, 1, wxALL, 5);
    mem->Add(memGrid);
    graficCol->Add(mem, 0, wxALL | wxEXPAND, 5);
    auto* test = new wxStaticBoxSizer(wxHORIZONTAL, grafic, _("Grafic Test Procedure"));
    wxWindow* tb = test->GetStaticBox();
    test->Add(new wxStaticText(tb, wxID_ANY,
                               _("Warning!\n\nThis procedure will check the grafic card and the possible opengl "
                                 "modes.\nThis test can fail and can produce a software crash.\nAfter the test send "
                                 "the support file to your dealer\n(Menu->Support->Send Request).")),
              0, wxALL, 5);
    auto* testCol = new wxBoxSizer(wxVERTICAL);
    auto* startTest = new wxButton(tb, wxID_ANY, _("Start grafic test"));
    testCol->Add(startTest, 0, wxALL, 5);
    testCol->Add(new wxStaticText(tb, wxID_ANY,
                                  _("Hint: Before you start the test mode, \nyou must load a program or move the\n"
                                    "machine to see the machine coord system on sceen.")),
                 0, wxALL, 5);
    test->Add(testCol);
    graficCol->Add(test, 0, wxALL | wxEXPAND, 5);
    grafic->SetSizer(graficCol);
    book->AddPage(grafic, _("Grafic"));

    // --- ToolTips
    auto* tips = new wxPanel(book, wxID_ANY);
    auto* tipsBox = new wxStaticBoxSizer(wxVERTICAL, tips, _("Tool Tips"));
    wxWindow* tipb = tipsBox->GetStaticBox();
    toolTips = new wxCheckBox(tipb, wxID_ANY, _("Enable Tool Tips"));
    tipsBox->Add(toolTips, 0, wxALL, 5);
    auto* tipGrid = new wxFlexGridSizer(3, 0, 0);
    const wxString tipLabels[3] = {_("Delay until show"), _("Delay to show"), _("Delay for second show")};
    const wxString tipNotes[3] = {_("(default 1000ms)"), _("(default 3000ms)"), _("(default 1000ms)")};
    for (int i = 0; i < 3; ++i) {
        tipGrid->Add(new wxStaticText(tipb, wxID_ANY, tipLabels[i]), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        // Index 0 to 2 holds ToolDelay, ToolAutoPop and ToolReShow; the labels, the notes,
        // LoadValues and StoreValues rely on this order.
        delay[i] = new myTextCtrl(tipb, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
        tipGrid->Add(delay[i], 0, wxALL, 5);
        tipGrid->Add(new wxStaticText(tipb, wxID_ANY, tipNotes[i]), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    }
    tipsBox->Add(tipGrid);
    auto* tipsCol = new wxBoxSizer(wxVERTICAL);
    tipsCol->Add(tipsBox, 0, wxALL | wxEXPAND, 5);
    tips->SetSizer(tipsCol);
    book->AddPage(tips, _("ToolTips"));

    // --- Screen/ Editor
    auto* screen = new wxPanel(book, wxID_ANY);
    auto* screenCol = new wxBoxSizer(wxVERTICAL);
    auto* screenBox = new wxStaticBoxSizer(wxVERTICAL, screen, _("Screen settings"));
    powerButton = new wxCheckBox(screenBox->GetStaticBox(), wxID_ANY, _("Power Off Button on main screen"));
    screenBox->Add(powerButton, 0, wxALL, 5);
    screenCol->Add(screenBox, 0, wxALL | wxEXPAND, 5);
    auto* editorBox = new wxStaticBoxSizer(wxVERTICAL, screen, _("Select external G-Code Editor (only Windows)"));
    wxWindow* eb = editorBox->GetStaticBox();
    externalEditor = new wxCheckBox(eb, wxID_ANY, _("activate external Editor"));
    editorBox->Add(externalEditor, 0, wxALL, 5);
    auto* editorLine = new wxBoxSizer(wxHORIZONTAL);
    auto* selectEditor = new wxButton(eb, wxID_ANY, _("Select Editor"));
    editorLine->Add(selectEditor, 0, wxALL, 5);
    editorPath = new myTextCtrl(eb, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(300, -1));
    // The operator cannot type here; the path comes from the file chooser. GetValue still reads a
    // disabled field, so testing and storing work.
    editorPath->Disable();
    editorLine->Add(editorPath, 1, wxALL, 5);
    auto* testEditor = new wxButton(eb, wxID_ANY, _("Test Editor"));
    editorLine->Add(testEditor, 0, wxALL, 5);
    editorBox->Add(editorLine, 0, wxEXPAND);
    screenCol->Add(editorBox, 0, wxALL | wxEXPAND, 5);
    auto* winBox = new wxStaticBoxSizer(wxVERTICAL, screen, _("Window Position and Size"));
    auto* resetWindows = new wxButton(winBox->GetStaticBox(), wxID_ANY, _("Reset Windows sizes and positions"));
    winBox->Add(resetWindows, 0, wxALL, 5);
    screenCol->Add(winBox, 0, wxALL | wxEXPAND, 5);
    auto* msgBox = new wxStaticBoxSizer(wxVERTICAL, screen, _("Messages and Warnings"));
    auto* resetHints = new wxButton(msgBox->GetStaticBox(), wxID_ANY, _("Reset \"don't show again\" status"));
    msgBox->Add(resetHints, 0, wxALL, 5);
    screenCol->Add(msgBox, 0, wxALL | wxEXPAND, 5);
    screen->SetSizer(screenCol);
    book->AddPage(screen, _("Screen/ Editor"));

    top->Add(book, 1, wxALL | wxEXPAND, 5);
    auto* buttons = MakeOkCancelButtons(this, _("Save"));
    top->Add(buttons, 0, wxALL | wxEXPAND, 5);

    // Hands over the way to create the file dialog, not a dialog; ChooseEditor shows it through
    // m_chooser.
    m_chooser.Define(this, [](wxWindow* owner) {
        return new wxFileDialog(owner, _("Select editor"), wxEmptyString, wxEmptyString, "*", wxFD_OPEN);
    });
    // Fitting comes before centring, which needs the final size.
    SetSizerAndFit(top);
    CentreOnParent();

    // The rows share their handlers; RowOf finds the row from the control that sent the event.
    for (int r = 0; r < kStyleRows; ++r) {
        rowColour[r]->Bind(wxEVT_COLOURPICKER_CHANGED, &GUISettings::OnStyleColour, this);
        rowBold[r]->Bind(wxEVT_CHECKBOX, &GUISettings::OnStyleFlag, this);
        rowItalic[r]->Bind(wxEVT_CHECKBOX, &GUISettings::OnStyleFlag, this);
    }
    optimization->Bind(wxEVT_CHECKBOX, &GUISettings::OnOptimizationChanged, this);
    autoOptimization->Bind(wxEVT_CHECKBOX, &GUISettings::OnOptimizationChanged, this);
    startTest->Bind(wxEVT_BUTTON, &GUISettings::OnStartGraphicsTest, this);
    selectEditor->Bind(wxEVT_BUTTON, &GUISettings::OnSelectEditor, this);
    testEditor->Bind(wxEVT_BUTTON, &GUISettings::OnTestEditor, this);
    resetWindows->Bind(wxEVT_BUTTON, &GUISettings::OnResetWindowGeometry, this);
    resetHints->Bind(wxEVT_BUTTON, &GUISettings::OnResetDontShowFlags, this);

    LoadValues();
    // Only the primary slot is shown. A second slot that differs in the loaded parameters stays
    // different until its row is edited.
    for (int r = 0; r < kStyleRows; ++r) {
        rowLabel[r]->SetValue(wxGetTranslation(kRows[r].label));
        rowColour[r]->SetColour(guiParameters.TextColor[kRows[r].primary]);
        ShowBoldFlag(rowBold[r], guiParameters.TextStyle[kRows[r].primary]);
        ShowItalicFlag(rowItalic[r], guiParameters.TextStyle[kRows[r].primary]);
    }
    RefreshSample();
    // The range passed is 100 to 20000, in ms as the notes beside the fields say.
    for (myTextCtrl* f : delay)
        SetIntValidator(f, 100, 20000, nullptr);
}

GUISettings::~GUISettings() = default;

// Fills the controls of every page but the style page from guiParameters; the controls must
// already exist.
void GUISettings::LoadValues()
{
    const GuiParameters& g = guiParameters;
    optimization->SetValue(g.OptFlag);
    autoOptimization->SetValue(g.AutoOpt);
    // Rounded, not cut: in double, 1.005 * 1000 comes out just below 1005, and a plain cast would
    // show 1004.
    resolution->SetValue(int(std::lround(g.OptDist * 1000)));
    cutOff->SetValue(g.RefreshCut);
    // The slider knows only whole thousands: 12500 lines show as 12, and StoreValues then writes
    // 12000.
    previewLines->SetValue(g.PreviewMaxLines / 1000);
    // A stored mode outside 0..2 selects the first entry, so the choice is never left without a
    // selection.
    cutMode->SetSelection(g.PreviewCutMode >= 0 && g.PreviewCutMode < 3 ? g.PreviewCutMode : 0);
    toolPathLines->SetValue(g.ToolPathMaxLines / 1000);
    toolTips->SetValue(g.ToolEnable);
    // ChangeValue sends no text event, unlike SetValue, so loading does not look like typing.
    delay[0]->ChangeValue(IntToString(g.ToolDelay));
    delay[1]->ChangeValue(IntToString(g.ToolAutoPop));
    delay[2]->ChangeValue(IntToString(g.ToolReShow));
    powerButton->SetValue(g.PowerButtonShow);
    externalEditor->SetValue(g.ExternerEditor);
    editorPath->ChangeValue(g.ExternEditorPath);
    // Setting a check box from code sends no event, so OnOptimizationChanged does not run and the
    // greying has to be done here.
    UpdateResolutionControls();
}

// The reverse of LoadValues. Colours and font styles are not copied because their handlers have
// already put them into guiParameters; Write comes last so that the file receives both.
void GUISettings::StoreValues()
{
    GuiParameters& g = guiParameters;
    g.OptFlag = optimization->GetValue();
    g.AutoOpt = autoOptimization->GetValue();
    // The divisor is a double on purpose: 50 / 1000.0 gives 0.05, while an integer division would
    // give 0 for every position below 1000.
    g.OptDist = resolution->GetValue() / 1000.0;
    g.RefreshCut = cutOff->GetValue();
    g.PreviewMaxLines = previewLines->GetValue() * 1000;
    g.PreviewCutMode = cutMode->GetSelection();
    g.ToolPathMaxLines = toolPathLines->GetValue() * 1000;
    g.ToolEnable = toolTips->GetValue();
    g.ToolDelay = ParseInt(delay[0]->GetValue());
    g.ToolAutoPop = ParseInt(delay[1]->GetValue());
    g.ToolReShow = ParseInt(delay[2]->GetValue());
    g.PowerButtonShow = powerButton->GetValue();
    g.ExternerEditor = externalEditor->GetValue();
    g.ExternEditorPath = editorPath->GetValue();
    g.Write(GuiSettingsFile);
}

// Sets the text and its look anew from guiParameters, so a handler has to store its change before
// calling this.
void GUISettings::RefreshSample()
{
    sample->SetText(SampleProgram());
    // The sample shows the slots as the GUI parameters hold them now.
    ListingLook look = CurrentListingLook();
    // Bounded by both counts, since one index runs through the parameter arrays and the display's
    // slots. Slots beyond the smaller count keep what CurrentListingLook returned.
    for (int i = 0; i < NumTextClasses && i < gcodelexer::NumStyles; ++i) {
        look.slots[i].colour = guiParameters.TextColor[i];
        look.slots[i].fontType = guiParameters.TextStyle[i];
    }
    look.fontSize = guiParameters.FontSize;
    sample->ApplyStyles(look);
}

// The resolution slider is usable only with optimization on and automatic off; with optimization
// off the automatic box is grey as well. Grey controls keep their values, and StoreValues saves
// them all the same.
void GUISettings::UpdateResolutionControls()
{
    autoOptimization->Enable(optimization->GetValue());
    resolution->Enable(optimization->GetValue() && !autoOptimization->GetValue());
}

// A style code is a sum of 2 for bold and 1 for italic: 0 plain, 1 italic, 2 bold, 3 both. Another
// code leaves the box as it is.
void GUISettings::ShowBoldFlag(wxCheckBox* box, int code)
{
    if (code >= 0 && code <= 3)
        box->SetValue(code >= 2);
}

// Italic is the odd codes 1 and 3; the range test keeps other odd numbers from ticking the box.
void GUISettings::ShowItalicFlag(wxCheckBox* box, int code)
{
    if (code >= 0 && code <= 3)
        box->SetValue(code == 1 || code == 3);
}

// The reverse of the two Show functions: both boxes ticked give 2 + 1 = 3. The target is a slot of
// guiParameters, so the sample can be redrawn from it right away.
void GUISettings::ReadFontStyle(wxCheckBox* bold, wxCheckBox* italic, int& target)
{
    target = (bold->GetValue() ? 2 : 0) + (italic->GetValue() ? 1 : 0);
    RefreshSample();
}

// Compares addresses only, so a control from outside the rows, or a null pointer, yields -1, and
// the handlers then do nothing.
int GUISettings::RowOf(wxObject* control) const
{
    for (int r = 0; r < kStyleRows; ++r)
        if (control == rowColour[r] || control == rowBold[r] || control == rowItalic[r])
            return r;
    return -1;
}

// Takes the colour from the row's picker and puts it into the primary and, if there is one, the
// second slot before a single redraw, so the sample shows both together.
void GUISettings::OnStyleColour(wxColourPickerEvent& event)
{
    const int r = RowOf(event.GetEventObject());
    if (r < 0)
        return;
    const wxColour colour = rowColour[r]->GetColour();
    guiParameters.TextColor[kRows[r].primary] = colour;
    if (kRows[r].mirror >= 0)
        guiParameters.TextColor[kRows[r].mirror] = colour;
    RefreshSample();
}

// Both boxes are read whichever was clicked, because the two flags share one code. With a second
// slot the call is repeated and the sample is drawn twice.
void GUISettings::OnStyleFlag(wxCommandEvent& event)
{
    const int r = RowOf(event.GetEventObject());
    if (r < 0)
        return;
    ReadFontStyle(rowBold[r], rowItalic[r], guiParameters.TextStyle[kRows[r].primary]);
    if (kRows[r].mirror >= 0)
        ReadFontStyle(rowBold[r], rowItalic[r], guiParameters.TextStyle[kRows[r].mirror]);
}

void GUISettings::OnOptimizationChanged(wxCommandEvent&) { UpdateResolutionControls(); }

// The callback is optional and runs while the dialog is still open.
void GUISettings::OnStartGraphicsTest(wxCommandEvent&)
{
    if (m_startGraphicsTest)
        m_startGraphicsTest();
    // EndModal is allowed only for a dialog shown with ShowModal; shown otherwise, it stays open.
    // The result 0 is neither wxID_OK nor wxID_CANCEL, so a caller can tell this way out from the
    // buttons.
    if (IsModal())
        EndModal(0);
}

// Writes path only when the operator confirms; after false it is unchanged.
bool GUISettings::ChooseEditor(wxString& path)
{
    if (m_chooser->ShowModal() != wxID_OK)
        return false;
    path = m_chooser->GetPath();
    return true;
}

void GUISettings::OnSelectEditor(wxCommandEvent&)
{
    // A cancelled chooser keeps the editor that was set.
    wxString path;
    // Only the field changes here; guiParameters receives the path in StoreValues.
    if (ChooseEditor(path))
        editorPath->ChangeValue(path);
}

// Tests the path in the field, not the stored one, so a new choice can be tried before saving and
// without ticking the external editor box.
void GUISettings::OnTestEditor(wxCommandEvent&)
{
    const wxString path = editorPath->GetValue();
    if (path.empty()) {
        Tell(_("Please give a name of a available editor.\nThe Editor must be in the path."));
        return;
    }
    // The program itself, no shell, no arguments; the wait is bounded, a
    // still running editor goes on by itself.
    wxBusyCursor busy;
    // The whole path is one list element, so blanks in it do not split it into arguments. Only
    // NotStarted brings a message; an editor that ended or is still running after kEditorWaitMs
    // counts as started.
    if (platform::StartAndWait({path.utf8_string()}, kEditorWaitMs) == platform::WaitResult::NotStarted)
        Tell(_("The given editor could not be startet."));
}

// Works on guiParameters at once and does not wait for StoreValues; the controls of this dialog
// are not touched.
void GUISettings::OnResetWindowGeometry(wxCommandEvent&)
{
    guiParameters.ResetWindowGeometry();
    Tell(_("All saved positions and sizes of windows have been cleared."));
}

// Like the window reset, this takes effect in guiParameters immediately, without a question
// beforehand.
void GUISettings::OnResetDontShowFlags(wxCommandEvent&)
{
    guiParameters.ResetDontAnoyFlags();
    Tell(_("All 'do not show again' settings have been cleared."));
}

// Shows a modal box, so the calling handler goes on only after the operator has closed it.
void GUISettings::Tell(const wxString& message) { wxMessageBox(message, wxMessageBoxCaptionStr, wxOK); }
