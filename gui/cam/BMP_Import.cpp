/*
 * Shows a modal-style dialog that edits a bitmap and turns it into a raster program. Edits run
 * through Apply, which takes the current image from m_history, pushes the result as a new undo
 * step and redraws the preview; steps that change the pixel size then call UpdateDerivedValues.
 * Field values travel between the controls and m_settings in both directions, with m_updating
 * muting the text handlers while code writes fields. RefreshPreview sets m_imageW, m_imageH and
 * m_zoom, so it has to run before anything that computes sizes or maps pointer positions.
 * WriteGCode finally hands the image, the settings and the machine limits to WriteRasterProgram.
 */
#include "gui/cam/BMP_Import.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statbox.h>
#include <wx/utils.h>

#include "cam/dxfparser.h"
#include "config/asserthandler.h"
#include "config/configfiles.h"
#include "config/constants.h"
#include "config/formatting.h"
#include "config/messages.h"
#include "config/transformation.h"
#include "gui/cam/BitmapWindows.h"
#include "gui/cam/imageparser.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"
#include "motion/trajectorylimits.h"

namespace {

// A catalogue text whose key holds non-ASCII characters.
wxString Utf8Text(const char* key)
{
    // The key is decoded as UTF-8 before the lookup; read in the locale's encoding, the degree
    // sign would give a different string and the catalogue entry would not be found.
    return wxGetTranslation(wxString::FromUTF8(key));
}

// Gives the raster code a plain pixel buffer without toolkit types. An invalid image gives a
// default RgbImage, so the result can be passed on without a check here.
RgbImage ToRgb(const wxImage& img)
{
    RgbImage out;
    if (!img.IsOk())
        return out;
    out.width = img.GetWidth();
    out.height = img.GetHeight();
    const unsigned char* d = img.GetData();
    // wxImage stores three bytes per pixel, row after row, with alpha kept apart, so alpha is
    // dropped. A picture of 100 x 50 gives 15000 bytes. The casts to size_t come before the
    // multiplication so that large pictures do not overflow int. The bytes are copied, so the
    // result does not depend on the wxImage's lifetime.
    out.rgb.assign(d, d + size_t(out.width) * size_t(out.height) * 3);
    return out;
}

} // namespace

// The order of the steps matters: the history needs its first image before the preview, the
// controls must exist before validators and Ranges use them, and the preview must have set the
// image size before SettingsToControls derives the workpiece size from it.
BMP_Import::BMP_Import(wxWindow* parent, ImageParser* parser, wxWindowID, const wxPoint&, const wxSize&)
    : m_parser(parser)
{
    // Copy gives the history pixel data of its own, as wxImage otherwise shares it by reference
    // count. Without a parser the history starts with an invalid image; Apply and RefreshPreview
    // then return early.
    m_history.Reset(parser ? parser->GetImage().Copy() : wxImage());
    Create(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    // The largest axis velocity bounds the feed field, so it has to be found before the first call
    // of Ranges below.
    for (int i = 0; i < 9; ++i)
        m_fastestAxis = std::max(m_fastestAxis, GetMachineParams().Axis[i].MaxVelocity);
    BuildLayout();
    CentreOnParent();
    BindEvents();
    SetTitle(wxString::Format(_("%s Bitmap Import Filter"), Constants::AppName()));
    SetFloatValidator(m_angle, -360, 360, nullptr);
    for (const FieldRange& r : Ranges(m_settings))
        SetFloatValidator(r.field, r.lo, r.hi, nullptr);
    SetFloatValidator(m_delay, -100, 100, nullptr);
    // RefreshPreview follows the load but precedes SettingsToControls, because the latter ends in
    // UpdateDerivedValues, which needs m_imageW and m_imageH.
    LoadSettings(GuiSettingsFile);
    RefreshPreview();
    SettingsToControls();
}

BMP_Import::~BMP_Import()
{
    m_closing = true;
}

// Builds the window tree. The window names are more than labels: BindEvents finds the buttons by
// them, so a name changed here must be changed there too. Only controls that are read or written
// later are kept in members; the toolkit's parent windows own and delete them all.
void BMP_Import::BuildLayout()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* main = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL3");
    auto* grid = new wxFlexGridSizer(2, 2, 4, 4);
    grid->AddGrowableCol(1);
    grid->AddGrowableRow(0);
    auto* book = new wxNotebook(main, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "ID_NOTEBOOK1");
    auto* image = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* strategy = new wxPanel(book, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL6");

    auto button = [](wxWindow* p, const wxString& label, const char* name) {
        return new wxButton(p, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
    };
    // Fields created with enabled = false only display computed values. wxTE_PROCESS_ENTER has to
    // be passed in extra where Enter should arrive as wxEVT_TEXT_ENTER, since the toolkit sends
    // that event only with this style.
    auto field = [](wxWindow* p, const char* name, int width = -1, bool enabled = true, long extra = 0) {
        auto* t = new myTextCtrl(p, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1), wxTE_RIGHT | extra,
                                 wxDefaultValidator, name);
        t->Enable(enabled);
        return static_cast<wxTextCtrl*>(t);
    };
    auto text = [](wxWindow* p, const wxString& label, const char* name) {
        return new wxStaticText(p, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, name);
    };

    // Page "Image": operations and sizes.
    auto* imageSizer = new wxBoxSizer(wxVERTICAL);
    auto* ops = new wxStaticBoxSizer(wxVERTICAL, image, _("Operations"));
    // Controls inside a group take the static box as their parent, not the page, so that they are
    // drawn and ordered as its children.
    wxWindow* opsBox = ops->GetStaticBox();
    auto* og = new wxGridBagSizer(3, 3);
    auto* rotCcw = button(opsBox, Utf8Text("Rot 90° CCW"), "ID_BUTTON8");
    rotCcw->SetToolTip(Utf8Text("Rot 90° CCW"));
    og->Add(rotCcw, wxGBPosition(0, 0), wxDefaultSpan, wxEXPAND);
    og->Add(button(opsBox, Utf8Text("Rot 90° CW"), "ID_BUTTON9"), wxGBPosition(0, 1), wxDefaultSpan, wxEXPAND);
    og->Add(button(opsBox, Utf8Text("Rot 180°"), "ID_BUTTON10"), wxGBPosition(0, 2), wxDefaultSpan, wxEXPAND);
    og->Add(button(opsBox, _("Rotate"), "ID_BUTTON5"), wxGBPosition(1, 0), wxDefaultSpan, wxEXPAND);
    m_angle = field(opsBox, "ID_TEXTCTRL21", 58);
    // The angle is not part of the settings: neither SettingsToControls nor ControlsToSettings
    // touches it, so it starts at 90 with each dialog. ChangeValue sets it without sending a text
    // event.
    m_angle->ChangeValue("90");
    og->Add(m_angle, wxGBPosition(1, 1), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    og->Add(button(opsBox, _("Mirror horziontal"), "ID_BUTTON6"), wxGBPosition(2, 0), wxDefaultSpan, wxEXPAND);
    og->Add(button(opsBox, _("Mirror vertical"), "ID_BUTTON7"), wxGBPosition(2, 1), wxDefaultSpan, wxEXPAND);
    og->Add(button(opsBox, _("Convert to Grey"), "ID_BUTTON14"), wxGBPosition(3, 0), wxDefaultSpan, wxEXPAND);
    og->Add(button(opsBox, _("Convert to Mono"), "ID_BUTTON13"), wxGBPosition(3, 1), wxDefaultSpan, wxEXPAND);
    og->Add(button(opsBox, _("Invert Image"), "ID_BUTTON16"), wxGBPosition(4, 0), wxDefaultSpan, wxEXPAND);
    og->Add(button(opsBox, _("Crop Image"), "ID_BUTTON15"), wxGBPosition(4, 1), wxDefaultSpan, wxEXPAND);
    og->Add(text(opsBox, _("Gamma correction"), "ID_STATICTEXT12"), wxGBPosition(5, 0), wxDefaultSpan,
            wxALIGN_CENTER_VERTICAL);
    m_gamma = field(opsBox, "ID_TEXTCTRL4", 58);
    og->Add(m_gamma, wxGBPosition(5, 1), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    m_undo = button(opsBox, _("Undo"), "ID_BUTTON11");
    // Nothing can be undone at the start; PushImage enables the button with the first stored
    // result.
    m_undo->Disable();
    og->Add(m_undo, wxGBPosition(6, 2), wxDefaultSpan, wxEXPAND);
    ops->Add(og, 0, wxALL, 4);
    imageSizer->Add(ops, 0, wxEXPAND | wxALL, 4);

    auto* sizes = new wxStaticBoxSizer(wxVERTICAL, image, _("Image/Workpiece sizes"));
    wxWindow* sizesBox = sizes->GetStaticBox();
    auto* sg = new wxFlexGridSizer(2, 3, 3);
    sg->AddGrowableCol(1);
    sg->Add(text(sizesBox, _("Image width (pixel)"), "ID_STATICTEXT25"), 0, wxALIGN_CENTER_VERTICAL);
    m_imgW = field(sizesBox, "ID_TEXTCTRL28", -1, false);
    sg->Add(m_imgW, 1, wxEXPAND);
    sg->Add(text(sizesBox, _("Image heigth (pixel)"), "ID_STATICTEXT30"), 0, wxALIGN_CENTER_VERTICAL);
    m_imgH = field(sizesBox, "ID_TEXTCTRL30", -1, false);
    sg->Add(m_imgH, 1, wxEXPAND);
    sg->Add(text(sizesBox, _("Workpiece width (mm)"), "ID_STATICTEXT31"), 0, wxALIGN_CENTER_VERTICAL);
    m_workX = field(sizesBox, "ID_TEXTCTRL31", -1, true, wxTE_PROCESS_ENTER);
    sg->Add(m_workX, 1, wxEXPAND);
    sg->Add(text(sizesBox, _("Workpiece heigth (mm)"), "ID_STATICTEXT33"), 0, wxALIGN_CENTER_VERTICAL);
    m_workY = field(sizesBox, "ID_TEXTCTRL33", -1, true, wxTE_PROCESS_ENTER);
    sg->Add(m_workY, 1, wxEXPAND);
    m_keepAspect = new wxCheckBox(sizesBox, wxID_ANY, _("Keep aspect ratio"), wxDefaultPosition, wxDefaultSize,
                                  wxALIGN_RIGHT, wxDefaultValidator, "ID_CHECKBOX8");
    m_originalSize = new wxCheckBox(sizesBox, wxID_ANY, _("Original size"), wxDefaultPosition, wxDefaultSize,
                                    wxALIGN_RIGHT, wxDefaultValidator, "ID_CHECKBOX1");
    sg->Add(m_keepAspect);
    sg->Add(m_originalSize);
    sizes->Add(sg, 0, wxEXPAND | wxALL, 4);
    imageSizer->Add(sizes, 0, wxEXPAND | wxALL, 4);
    image->SetSizer(imageSizer);

    // Page "Strategy": laser settings and scan strategy.
    auto* strategySizer = new wxBoxSizer(wxVERTICAL);
    auto* laser = new wxStaticBoxSizer(wxVERTICAL, strategy, _("Laser settings"));
    wxWindow* laserBox = laser->GetStaticBox();
    auto* lg = new wxFlexGridSizer(3, 3, 3);
    lg->AddGrowableCol(1);
    // Adds one row of label, control and unit. The grid fills its three columns in the order of
    // the Add calls, so a row without a unit still needs an empty cell, or the next label would
    // slip into the third column.
    auto row = [&](wxFlexGridSizer* g, wxWindow* p, const wxString& label, const char* labelName, wxWindow* control,
                   const wxString& unit, const char* unitName) {
        g->Add(text(p, label, labelName), 0, wxALIGN_CENTER_VERTICAL);
        g->Add(control, 1, wxEXPAND);
        if (unitName)
            g->Add(text(p, unit, unitName), 0, wxALIGN_CENTER_VERTICAL);
        else
            g->AddSpacer(0);
    };
    m_pwrWhite = field(laserBox, "ID_TEXTCTRL34");
    m_pwrBlack = field(laserBox, "ID_TEXTCTRL35");
    m_pwrSkip = field(laserBox, "ID_TEXTCTRL3");
    m_noise = field(laserBox, "ID_TEXTCTRL5");
    m_lineDist = field(laserBox, "ID_TEXTCTRL24");
    m_feed = field(laserBox, "ID_TEXTCTRL32", -1, true, wxTE_PROCESS_ENTER);
    m_delay = field(laserBox, "ID_TEXTCTRL2", -1, true, wxTE_PROCESS_ENTER);
    m_effRes = field(laserBox, "ID_TEXTCTRL39", -1, false);
    row(lg, laserBox, _("Power on white"), "ID_STATICTEXT34", m_pwrWhite, "%", "ID_STATICTEXT9");
    row(lg, laserBox, _("Power on black"), "ID_STATICTEXT35", m_pwrBlack, "%", "ID_STATICTEXT10");
    row(lg, laserBox, _("Skip if power <"), "ID_STATICTEXT8", m_pwrSkip, "%", "ID_STATICTEXT11");
    row(lg, laserBox, _("Noise reduction"), "ID_STATICTEXT13", m_noise, "%", "ID_STATICTEXT14");
    row(lg, laserBox, _("Line distance"), "ID_STATICTEXT36", m_lineDist, _("(Beam width / mm)"), "ID_STATICTEXT26");
    row(lg, laserBox, _("Work feedrate"), "ID_STATICTEXT32", m_feed, "mm/min", "ID_STATICTEXT42");
    row(lg, laserBox, _("Delay calibration"), "ID_STATICTEXT5", m_delay, "mm", "ID_STATICTEXT6");
    row(lg, laserBox, _("Effective resolution"), "ID_STATICTEXT43", m_effRes, "mm", "ID_STATICTEXT44");
    laser->Add(lg, 0, wxEXPAND | wxALL, 4);
    strategySizer->Add(laser, 0, wxEXPAND | wxALL, 4);

    auto* strat = new wxStaticBoxSizer(wxVERTICAL, strategy, _("Strategy"));
    wxWindow* stratBox = strat->GetStaticBox();
    auto* tg = new wxFlexGridSizer(3, 3, 3);
    tg->AddGrowableCol(1);
    m_origin = new wxChoice(stratBox, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                            "ID_CHOICE2");
    // The order of the entries is part of the settings format: ControlsToSettings stores the
    // selected index, 0 for bottom left and 1 for center. A new entry belongs at the end, and the
    // clamp in SettingsToControls must grow with it.
    m_origin->Append(_("bottom left"));
    m_origin->Append(_("center"));
    m_scanDir = new wxChoice(stratBox, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                             "ID_CHOICE1");
    // As with the origin, the index is what gets stored: 0, 1 and 2 in this order.
    m_scanDir->Append(_("horizontally"));
    m_scanDir->Append(_("vertically"));
    m_scanDir->Append(_("diagonally"));
    m_bidirectional = new wxCheckBox(stratBox, wxID_ANY, _("bidirectional"), wxDefaultPosition, wxDefaultSize, 0,
                                     wxDefaultValidator, "ID_CHECKBOX9");
    m_turning = field(stratBox, "ID_TEXTCTRL1", -1, false);
    tg->Add(text(stratBox, _("Origin"), "ID_STATICTEXT2"), 0, wxALIGN_CENTER_VERTICAL);
    tg->Add(m_origin, 1, wxEXPAND);
    // Fills the unit column of this row, as the origin has no unit.
    tg->AddSpacer(0);
    tg->Add(text(stratBox, _("Scan lines"), "ID_STATICTEXT1"), 0, wxALIGN_CENTER_VERTICAL);
    tg->Add(m_scanDir, 1, wxEXPAND);
    tg->Add(m_bidirectional, 0, wxALIGN_CENTER_VERTICAL);
    row(tg, stratBox, _("Turning loop"), "ID_STATICTEXT3", m_turning, "mm", "ID_STATICTEXT4");
    strat->Add(tg, 0, wxEXPAND | wxALL, 4);
    strategySizer->Add(strat, 0, wxEXPAND | wxALL, 4);
    strategy->SetSizer(strategySizer);

    book->AddPage(image, _("Image"), true);
    book->AddPage(strategy, _("Strategy"), false);
    grid->Add(book, 1, wxEXPAND | wxALL, 4);

    auto* preview = new wxStaticBoxSizer(wxVERTICAL, main, _("Preview"));
    m_view = new BitmapWindows(preview->GetStaticBox(), wxID_ANY);
    m_view->SetMinSize(ConvertDialogToPixels(wxSize(250, 250)));
    preview->Add(m_view, 1, wxEXPAND | wxALL, 2);
    grid->Add(preview, 1, wxEXPAND | wxALL, 4);

    auto* reset = new wxBoxSizer(wxHORIZONTAL);
    reset->Add(text(main, _("Reset to"), "ID_STATICTEXT7"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    reset->Add(button(main, _("Default values"), "ID_BUTTON2"), 0, wxALL, 4);
    reset->Add(button(main, _("last saved"), "ID_BUTTON1"), 0, wxALL, 4);
    grid->Add(reset, 0, wxALIGN_CENTER);
    main->SetSizer(grid);

    top->Add(main, 1, wxEXPAND);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, _("Start Conversion")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 6);
    SetSizerAndFit(top);
}

// Binds on the dialog, not on the controls: command events climb from the control to its parents,
// and the id picks the right one. It runs after BuildLayout, because it needs the created windows,
// and before the first SettingsToControls, which is why that method must mute the text handlers.
void BMP_Import::BindEvents()
{
    // A name that is not found is passed over silently, so a button whose name differs from the
    // one in BuildLayout simply does nothing when pressed.
    auto onButton = [this](const char* name, void (BMP_Import::*handler)(wxCommandEvent&)) {
        if (wxWindow* w = FindWindowByName(name, this))
            Bind(wxEVT_BUTTON, handler, this, w->GetId());
    };
    onButton("ID_BUTTON8", &BMP_Import::OnRotate90Ccw);
    onButton("ID_BUTTON9", &BMP_Import::OnRotate90Cw);
    onButton("ID_BUTTON10", &BMP_Import::OnRotate180);
    onButton("ID_BUTTON5", &BMP_Import::OnRotate);
    onButton("ID_BUTTON6", &BMP_Import::OnMirrorHorizontal);
    onButton("ID_BUTTON7", &BMP_Import::OnMirrorVertical);
    onButton("ID_BUTTON14", &BMP_Import::OnConvertToGrey);
    onButton("ID_BUTTON13", &BMP_Import::OnConvertToMono);
    onButton("ID_BUTTON15", &BMP_Import::OnCropImage);
    onButton("ID_BUTTON16", &BMP_Import::OnInvertImage);
    onButton("ID_BUTTON11", &BMP_Import::OnUndo);
    onButton("ID_BUTTON2", &BMP_Import::OnDefaultValues);
    onButton("ID_BUTTON1", &BMP_Import::OnLastSaved);
    Bind(wxEVT_TEXT, &BMP_Import::OnWidthChanged, this, m_workX->GetId());
    Bind(wxEVT_TEXT_ENTER, &BMP_Import::OnWidthChanged, this, m_workX->GetId());
    Bind(wxEVT_TEXT, &BMP_Import::OnHeightChanged, this, m_workY->GetId());
    Bind(wxEVT_TEXT_ENTER, &BMP_Import::OnHeightChanged, this, m_workY->GetId());
    Bind(wxEVT_CHECKBOX, &BMP_Import::OnKeepAspect, this, m_keepAspect->GetId());
    Bind(wxEVT_CHECKBOX, &BMP_Import::OnOriginalSize, this, m_originalSize->GetId());
    Bind(wxEVT_TEXT, &BMP_Import::OnFeedChanged, this, m_feed->GetId());
    Bind(wxEVT_TEXT, &BMP_Import::OnDelayChanged, this, m_delay->GetId());
    // A wait for a pick ends when the dialog closes.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { Closing(e); }, wxID_CANCEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { Closing(e); }, wxID_OK);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) { Closing(e); });
}

// Sets the flag that WaitForPick polls. Skip then lets the event go on to the dialog's default
// handling; without it the buttons and the close box would no longer end the dialog.
void BMP_Import::Closing(wxEvent& event)
{
    m_closing = true;
    event.Skip();
}

// --- settings ------------------------------------------------------------------

std::vector<BMP_Import::FieldRange> BMP_Import::Ranges(BmpImportSettings& s)
{
    return {{m_workX, &s.workpieceX, 1, 999999.9},   {m_workY, &s.workpieceY, 1, 999999.9},
            {m_pwrWhite, &s.pwrWhite, 0, 100},       {m_pwrBlack, &s.pwrBlack, 0, 100},
            {m_pwrSkip, &s.pwrSkip, 0, 20},          {m_noise, &s.noiseReduction, 0, 30},
            {m_lineDist, &s.lineDist, 0.01, 100},    {m_feed, &s.workFeed, 1, 60 * m_fastestAxis},
            {m_gamma, &s.gamma, 0.2, 5}};
}

// Reads the settings over the defaults and then repairs what the file may hold outside the limits.
// The result also becomes the state to which "last saved" returns.
void BMP_Import::LoadSettings(ParaFile& file)
{
    SetDefaults();
    // Taken between SetDefaults and Load, while m_settings still holds the defaults alone; these
    // are the replacements for values that are not finite.
    BmpImportSettings defaults = m_settings;
    m_settings.Load(file);
    // The stored values as the fields admit them (the validators clamp only
    // what is typed): one that is no finite number keeps its default, one
    // outside its range is brought into it, as at the field's focus loss.
    // The delay is stored as a time: its field's range is in mm at the feed.
    const std::vector<FieldRange> ranges = Ranges(m_settings), fallbacks = Ranges(defaults);
    // Both lists come from Ranges and so have the same order; index i means the same setting in
    // each.
    for (size_t i = 0; i < ranges.size(); ++i) {
        double& v = *ranges[i].value;
        // std::clamp is undefined when the upper limit is below the lower one. That can happen for
        // the feed: with axis velocities of 0 its limit would be 0 against a minimum of 1, so the
        // lower limit then serves as both.
        v = std::isfinite(v) ? std::clamp(v, ranges[i].lo, std::max(ranges[i].lo, ranges[i].hi)) : *fallbacks[i].value;
    }
    if (!std::isfinite(m_settings.calibOffs))
        m_settings.calibOffs = defaults.calibOffs;
    // The field shows calibOffs * workFeed / 30000, so its 100 mm limit is converted back at the
    // loaded feed: at 3000 mm/min the limit for calibOffs is 100 * 30000 / 3000 = 1000. The loop
    // above has already brought the feed to at least 1, so the division cannot be by zero; this
    // step must stay after it.
    const double delayLimit = 100.0 * 30000.0 / m_settings.workFeed;
    m_settings.calibOffs = std::clamp(m_settings.calibOffs, -delayLimit, delayLimit);
    m_lastSaved = m_settings;
}

// Takes the fields first, so that what is written is what the user sees. m_lastSaved changes only
// after a successful write; on failure "last saved" still leads back to the earlier state, though
// m_settings already holds the new values.
bool BMP_Import::SaveSettings(ParaFile& file)
{
    ControlsToSettings();
    m_settings.Save(file);
    if (!file.Write())
        return false;
    m_lastSaved = m_settings;
    return true;
}

void BMP_Import::SetField(wxTextCtrl* field, double value, int decimals)
{
    // SetValue sends a text event, unlike ChangeValue, and its handler runs before this call
    // returns. Callers that do not want a handler to react must set m_updating around it.
    field->SetValue(FormatFixed(value, decimals, true));
}

// Writes all settings into the controls under m_updating. Without the flag, the first event of the
// feed or delay field would reach ControlsToSettings, which would overwrite m_settings with the
// old contents of the controls not yet filled.
void BMP_Import::SettingsToControls()
{
    m_updating = true;
    const BmpImportSettings& s = m_settings;
    SetField(m_workX, s.workpieceX, 2);
    SetField(m_workY, s.workpieceY, 2);
    m_keepAspect->SetValue(s.keepAspect);
    m_originalSize->SetValue(s.useOriginalSize);
    SetField(m_pwrWhite, s.pwrWhite, 9);
    SetField(m_pwrBlack, s.pwrBlack, 9);
    SetField(m_pwrSkip, s.pwrSkip, 9);
    SetField(m_noise, s.noiseReduction, 9);
    SetField(m_lineDist, s.lineDist, 9);
    SetField(m_feed, s.workFeed, 9);
    // Shows the stored time as a distance at the current feed: calibOffs 5 at 3000 mm/min appears
    // as 5 * 3000 / 30000 = 0.5 mm. ControlsToSettings does the reverse, so the factor must stay
    // the same in both.
    SetField(m_delay, s.calibOffs * s.workFeed / 30000.0, 9);
    SetField(m_gamma, s.gamma, 9);
    // Ranges does not cover the two choices, so an index outside the list is brought in here: a
    // stored scanDir of 7 selects entry 2.
    m_origin->SetSelection(std::clamp(s.origin, 0, 1));
    m_scanDir->SetSelection(std::clamp(s.scanDir, 0, 2));
    m_bidirectional->SetValue(s.bidirectional);
    m_updating = false;
    // Called with the flag cleared. It begins by reading the controls back, so m_settings
    // afterwards holds the values as the fields show them, the workpiece sizes with two decimals.
    UpdateDerivedValues();
}

// Copies every control into m_settings without checking ranges; the validators on the fields are
// responsible for those. Text that is no number gives 0.
void BMP_Import::ControlsToSettings()
{
    // A pasted "nan" or "inf" reads as any text that is no number: 0.
    const auto number = [](wxTextCtrl* field) {
        const double v = ParseDouble(field->GetValue());
        return std::isfinite(v) ? v : 0.0;
    };
    BmpImportSettings& s = m_settings;
    s.workpieceX = number(m_workX);
    s.workpieceY = number(m_workY);
    s.keepAspect = m_keepAspect->GetValue();
    s.useOriginalSize = m_originalSize->GetValue();
    s.pwrWhite = number(m_pwrWhite);
    s.pwrBlack = number(m_pwrBlack);
    s.pwrSkip = number(m_pwrSkip);
    s.noiseReduction = number(m_noise);
    s.lineDist = number(m_lineDist);
    s.workFeed = number(m_feed);
    // With an empty or zero feed the distance cannot be turned into a time, so the previous
    // calibOffs stays until a usable feed is entered.
    if (s.workFeed != 0)
        s.calibOffs = number(m_delay) * 30000.0 / s.workFeed;
    s.gamma = number(m_gamma);
    // GetSelection returns -1 when nothing is selected; that counts as the first entry.
    s.origin = std::max(0, m_origin->GetSelection());
    s.scanDir = std::max(0, m_scanDir->GetSelection());
    s.bidirectional = m_bidirectional->GetValue();
}

// Changes the controls and m_settings only; the settings file and m_lastSaved stay as they are, so
// "last saved" can still take this back.
void BMP_Import::OnDefaultValues(wxCommandEvent&)
{
    SetDefaults();
    SettingsToControls();
}

void BMP_Import::OnLastSaved(wxCommandEvent&)
{
    m_settings = m_lastSaved;
    SettingsToControls();
}

// --- derived values and size fields ------------------------------------------------

void BMP_Import::UpdateDerivedValues()
{
    // Reading the controls first lets handlers call this method without storing their own change:
    // OnOriginalSize relies on it to pick up the check box. The read-only fields are then filled
    // from m_derived and the image size, and last the workpiece size is settled, either from the
    // image's own resolution or from the aspect ratio.
    ControlsToSettings();
    m_derived = ComputeRasterDerived(m_settings, MinXyzWorkAccel());
    m_turning->SetValue(FormatFixed(m_derived.turningLoop, 2, true));
    m_effRes->SetValue(FormatFixed(m_derived.effectiveRes, 3, true));
    m_imgW->SetValue(wxString::Format("%d", static_cast<int>(m_imageW)));
    m_imgH->SetValue(wxString::Format("%d", static_cast<int>(m_imageH)));
    if (m_settings.useOriginalSize) {
        const wxImage& img = CurrentImage();
        if (!img.IsOk())
            return;
        double x = 0, y = 0;
        // The resolution comes from the options stored in the image. If no size can be worked out
        // from them, the workpiece fields keep their values and their enabled state.
        if (!OriginalImageSize(static_cast<int>(m_imageW), static_cast<int>(m_imageH),
                               img.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONX), img.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONY),
                               img.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONUNIT), x, y))
            return;
        m_settings.workpieceX = x;
        m_settings.workpieceY = y;
        // While the size follows from the image, the size fields and the aspect box are locked,
        // and the aspect ratio counts as kept. Clearing the check box unlocks them in the other
        // branch, which leaves the aspect box ticked.
        m_workX->Disable();
        m_workY->Disable();
        SetField(m_workX, m_settings.workpieceX, 2);
        SetField(m_workY, m_settings.workpieceY, 2);
        m_keepAspect->SetValue(true);
        m_keepAspect->Disable();
        m_settings.keepAspect = true;
    } else {
        m_workX->Enable();
        m_workY->Enable();
        m_keepAspect->Enable();
        // The width leads and the height follows: an image of 400 x 200 pixels at 100 mm width
        // gives 100 / 400 * 200 = 50 mm. The check on m_imageW avoids a division by zero before an
        // image has been shown.
        if (m_settings.keepAspect && m_imageW > 0) {
            m_settings.workpieceY = m_settings.workpieceX / m_imageW * m_imageH;
            SetField(m_workY, m_settings.workpieceY, 2);
        }
    }
}

// Follows each keystroke in the width field. Text that does not parse, such as a cleared field,
// leaves the settings and the height alone.
void BMP_Import::OnWidthChanged(wxCommandEvent&)
{
    if (m_updating)
        return;
    wxString t = m_workX->GetValue();
    double v = 0;
    if (TryParseDouble(t, &v)) {
        m_settings.workpieceX = v;
        if (m_settings.keepAspect && m_imageW > 0) {
            m_settings.workpieceY = v / m_imageW * m_imageH;
            // Mutes OnHeightChanged while the height is written. Otherwise it would compute the
            // width from the rounded height and rewrite the field being typed in: 100 mm for 300 x
            // 200 pixels gives 66.67, which would come back as 100.005.
            m_updating = true;
            SetField(m_workY, m_settings.workpieceY, 2);
            m_updating = false;
        }
    }
}

// Mirror image of OnWidthChanged: here the height leads, and the width is computed from it with
// the same guard.
void BMP_Import::OnHeightChanged(wxCommandEvent&)
{
    if (m_updating)
        return;
    wxString t = m_workY->GetValue();
    double v = 0;
    if (TryParseDouble(t, &v)) {
        m_settings.workpieceY = v;
        if (m_settings.keepAspect && m_imageH > 0) {
            m_settings.workpieceX = v / m_imageH * m_imageW;
            m_updating = true;
            SetField(m_workX, m_settings.workpieceX, 2);
            m_updating = false;
        }
    }
}

// Ticking the box keeps the width and adjusts the height at once; clearing it changes neither
// size.
void BMP_Import::OnKeepAspect(wxCommandEvent&)
{
    m_settings.keepAspect = m_keepAspect->GetValue();
    if (m_settings.keepAspect && m_imageW > 0) {
        m_settings.workpieceY = m_settings.workpieceX / m_imageW * m_imageH;
        m_updating = true;
        SetField(m_workY, m_settings.workpieceY, 2);
        m_updating = false;
    }
}

void BMP_Import::OnOriginalSize(wxCommandEvent&)
{
    UpdateDerivedValues();
}

// The delay field has to follow the feed before UpdateDerivedValues reads both fields back. With
// the old distance left in place, 0.5 mm entered at 3000 mm/min, a calibOffs of 5, would turn into
// 2.5 at 6000. The flag keeps OnDelayChanged from reading the fields halfway through.
void BMP_Import::OnFeedChanged(wxCommandEvent&)
{
    if (m_updating)
        return;
    m_settings.workFeed = ParseDouble(m_feed->GetValue());
    m_updating = true;
    if (m_settings.workFeed != 0)
        SetField(m_delay, 2 * GetDelayDistance(), 9);
    m_updating = false;
    UpdateDerivedValues();
}

void BMP_Import::OnDelayChanged(wxCommandEvent&)
{
    if (m_updating)
        return;
    UpdateDerivedValues();
}

// --- image operations ----------------------------------------------------------------

bool BMP_Import::PushImage(const wxImage& image)
{
    // The one place where a result enters the history. An invalid image is reported and not
    // stored, so the current image remains and no undo step is added.
    if (!image.IsOk()) {
        ShowError(_("The image operation failed; the image stays as it was."));
        return false;
    }
    m_history.Push(image);
    m_undo->Enable();
    return true;
}

// Common path of the image operations. It returns true only if a new image was stored, so callers
// use the result to decide whether sizes must be derived again. The operation gets the current
// image as const and has to return a new one, since the old one stays behind as the undo step.
bool BMP_Import::Apply(const std::function<wxImage(const wxImage&)>& operation)
{
    const wxImage& img = CurrentImage();
    if (!img.IsOk())
        return false;
    // Must exist before the operation runs, so that a toolkit check failing inside it is noticed.
    // The result is then replaced by an invalid image, which PushImage turns into the error
    // message.
    const AssertWatch watch;
    wxImage result = operation(img);
    if (watch.Raised())
        result = wxImage(); // the toolkit's check failed: its result is not used
    if (!PushImage(result))
        return false;
    RefreshPreview();
    return true;
}

// Goes back one step. When the history has none left, the user may load the parser's image again
// in place of the oldest entry, and the button is disabled until the next PushImage. In both cases
// the size can differ from before, so the preview runs first and the derived values after it.
void BMP_Import::Undo()
{
    if (!m_history.Undo()) {
        if (AskLoadOriginal() && m_parser)
            m_history.ReplaceOldest(m_parser->GetImage());
        m_undo->Disable();
    }
    RefreshPreview();
    UpdateDerivedValues();
}

// Replaces each channel by 255 minus its value, so 200 becomes 55 and a second call restores the
// picture. It reads from src and writes to a copy, which leaves the history's image untouched.
wxImage BMP_Import::InvertImage(const wxImage& src)
{
    wxImage out = src.Copy();
    if (!out.IsOk())
        return out;
    const int w = src.GetWidth(), h = src.GetHeight();
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            out.SetRGB(x, y, 255 - src.GetRed(x, y), 255 - src.GetGreen(x, y), 255 - src.GetBlue(x, y));
    return out;
}

// Besides drawing, this updates m_imageW, m_imageH and m_zoom, on which the size fields and the
// pointer mapping depend. An invalid image leaves all of them as they were.
void BMP_Import::RefreshPreview()
{
    const wxImage& img = CurrentImage();
    if (!img.IsOk())
        return;
    m_imageW = img.GetWidth();
    m_imageH = img.GetHeight();
    const wxSize view = m_view->GetSize();
    const double rw = view.x / m_imageW, rh = view.y / m_imageH;
    // Only shrinks, never enlarges. A view of 250 x 250 and an image of 1000 x 500 give ratios
    // 0.25 and 0.5; the smaller one is used, so the preview is 250 x 125. An image that fits is
    // shown at 1.0.
    m_zoom = (rw < 1 || rh < 1) ? std::min(rw, rh) : 1.0;
    // A very narrow image could shrink to 0 pixels, which Rescale does not accept: 3 pixels at
    // zoom 0.05 would be 0.15, cut to 0. At least one pixel is kept.
    const int w = std::max(1, static_cast<int>(m_imageW * m_zoom));
    const int h = std::max(1, static_cast<int>(m_imageH * m_zoom));
    // Rescale changes the image it is called on, so it works on a copy; the history must keep the
    // full resolution for later operations and for the program.
    m_view->SetImage(img.Copy().Rescale(w, h, wxIMAGE_QUALITY_HIGH));
    m_view->Refresh(true);
}

// A quarter turn swaps width and height, so the workpiece size has to be worked out again.
void BMP_Import::OnRotate90Ccw(wxCommandEvent&)
{
    if (Apply([](const wxImage& img) { return img.Rotate90(false); }))
        UpdateDerivedValues();
}

void BMP_Import::OnRotate90Cw(wxCommandEvent&)
{
    if (Apply([](const wxImage& img) { return img.Rotate90(true); }))
        UpdateDerivedValues();
}

// A half turn, like the mirror, grey and invert operations, keeps the pixel size, so no derived
// value needs an update.
void BMP_Import::OnRotate180(wxCommandEvent&)
{
    Apply([](const wxImage& img) { return img.Rotate180(); });
}

void BMP_Import::OnRotate(wxCommandEvent&)
{
    double angle = ParseDouble(m_angle->GetValue());
    // ReduceRotationAngle may change the angle; when it returns false, no rotation is made and no
    // undo step is stored.
    if (!ReduceRotationAngle(angle))
        return;
    const double radians = angle / 180.0 * 3.141592502593994;
    const auto rotate = [radians](const wxImage& img) {
        const wxPoint centre(img.GetWidth() / 2, img.GetHeight() / 2);
        return img.Rotate(radians, centre, true, nullptr);
    };
    // A free rotation usually gives a larger picture, because the turned corners need room, so the
    // sizes are derived again.
    if (Apply(rotate))
        UpdateDerivedValues();
}

void BMP_Import::OnMirrorHorizontal(wxCommandEvent&)
{
    Apply([](const wxImage& img) { return img.Mirror(true); });
}

void BMP_Import::OnMirrorVertical(wxCommandEvent&)
{
    Apply([](const wxImage& img) { return img.Mirror(false); });
}

void BMP_Import::OnConvertToGrey(wxCommandEvent&)
{
    // The weights are the usual luma shares of red, green and blue and add up to 1, so white stays
    // white; pure red of 255 becomes a grey of about 76.
    Apply([](const wxImage& img) { return img.ConvertToGreyscale(0.299, 0.587, 0.114); });
}

void BMP_Import::OnInvertImage(wxCommandEvent&)
{
    Apply(&BMP_Import::InvertImage);
}

// Waits inside an event handler by running the event loop itself, until the view reports a pick or
// the dialog closes. Other handlers can run during the yields, so callers must fetch the current
// image after this call and not before. A closing dialog gives false even if a pick was made as
// well.
bool BMP_Import::WaitForPick()
{
    while (!m_view->m_picked) {
        if (m_closing)
            return false;
        wxTheApp->Yield(true);
        if (!m_view->m_picked && !m_closing)
            wxMilliSleep(10); // idle between the yields
    }
    return !m_closing;
}

void BMP_Import::OnConvertToMono(wxCommandEvent&)
{
    // Cleared before the wait, since a pick left from an earlier operation would end it at once.
    m_view->m_picked = false;
    ShowInstruction(_("Convert to Monochrome"),
                    _("Point with the mouse on the color what should be converted to white.\nAll other colors are black."));
    if (!WaitForPick())
        return;
    // The colour of the current image under the pointer: the preview is
    // resampled and may hold colours that the image has nowhere.
    const wxImage& img = CurrentImage();
    // Maps the pointer back to image pixels: at zoom 0.25 the factor is 4, so the point (50, 20)
    // means pixel (200, 80). A zoom of 0, from a view without size, would divide by zero and is
    // mapped to the first pixel instead.
    const double f = m_zoom != 0 ? 1.0 / m_zoom : 0.0;
    const wxPoint p = m_view->GetPickPoint();
    // Points past the right or lower edge count as the last pixel, while those to the left or
    // above give negative values and end the operation below.
    const int x = std::min(img.GetWidth() - 1, static_cast<int>(p.x * f));
    const int y = std::min(img.GetHeight() - 1, static_cast<int>(p.y * f));
    if (!img.IsOk() || x < 0 || y < 0)
        return;
    const unsigned char r = img.GetRed(x, y), g = img.GetGreen(x, y), b = img.GetBlue(x, y);
    // ConvertToMono compares exactly: only pixels with this very colour become white, near shades
    // turn black. The colour is captured by value, as it was read before the operation starts.
    Apply([r, g, b](const wxImage& image) { return image.ConvertToMono(r, g, b); });
}

void BMP_Import::OnCropImage(wxCommandEvent&)
{
    m_view->m_picked = false;
    ShowInstruction(_("Crop Image"), _("Draw a rectancle with the mouse to crop."));
    // Tells the view to treat the mouse as drawing a rectangle. If the wait is broken off, the
    // mode is taken back so that it does not outlast this operation.
    m_view->m_cropMode = true;
    if (!WaitForPick()) {
        m_view->m_cropMode = false;
        return;
    }
    wxPoint a, b;
    // m_zoom is passed along so that the corners come back in image pixels, which is what
    // CropRectangle and GetSubImage work with.
    m_view->GetCropRect(a, b, m_zoom);
    const wxImage& img = CurrentImage();
    if (!img.IsOk())
        return;
    // The view reports the pointer also beyond the picture (the toolkit
    // keeps sending it while the button is held): the rectangle, both
    // corners included, is clipped to the picture on every side.
    const wxRect crop = CropRectangle(a, b, img.GetSize());
    if (crop.IsEmpty()) {
        ShowError(_("The rectangle lies outside the picture; nothing was cropped."));
        return;
    }
    if (Apply([crop](const wxImage& image) { return image.GetSubImage(crop); }))
        UpdateDerivedValues();
}

// The corners may come in either order, as the user can drag in any direction. wxRect built from
// two points includes both: (30, 40) and (10, 20) span 21 x 21 pixels from (10, 20). Clipping (90,
// 90) to (120, 95) against 100 x 100 leaves 10 x 6. A rectangle wholly outside becomes empty,
// which the caller must check.
wxRect BMP_Import::CropRectangle(const wxPoint& a, const wxPoint& b, const wxSize& picture)
{
    const wxRect spanned(wxPoint(std::min(a.x, b.x), std::min(a.y, b.y)),
                         wxPoint(std::max(a.x, b.x), std::max(a.y, b.y)));
    return spanned.Intersect(wxRect(picture));
}

void BMP_Import::OnUndo(wxCommandEvent&)
{
    Undo();
}

void BMP_Import::ShowInstruction(const wxString& title, const wxString& text)
{
    wxMessageBox(text, title, wxOK);
}

bool BMP_Import::AskLoadOriginal()
{
    // wxMessageBox returns wxOK or wxCANCEL, not the window ids wxID_OK or wxID_CANCEL, so the
    // comparison has to use wxOK.
    return wxMessageBox(_("No more Undo available. Do you want to load the original Image?"), _("Undo"),
                        wxOK | wxCANCEL, this) == wxOK;
}

void BMP_Import::ShowError(const wxString& text)
{
    wxMessageBox(text, _("Import Filter"), wxOK | wxICON_ERROR, this);
}

void BMP_Import::ShowNotice(const wxString& text)
{
    Print(text);
    ShowMessageBox(text, _("Import Filter"), wxOK | wxICON_WARNING);
}

// --- program ----------------------------------------------------------------------------

bool BMP_Import::WriteGCode(std::string* failure)
{
    // Without a parser there is neither an input nor an output name, so the method returns false
    // and leaves failure untouched.
    if (!m_parser)
        return false;
    // Takes the fields as they stand now, so the program is made with what the dialog shows.
    ControlsToSettings();
    RasterMachine m;
    m.maxS = GetGeneralParams().MaxS;
    m.minS = GetGeneralParams().MinS;
    m.minWorkAccel = MinXyzWorkAccel();
    m.centerAbs = GetGeneralParams().CenterAbs;
    // The travel of X and Y in the work offset the program will run in.
    const AxisConfig& axes = GetAxisConfig();
    AxisVector offset;
    if (const MachineState* state = GetCurrentState(); state && state->GetActiveTransformation())
        offset = state->GetActiveTransformation()->GetTotalOffset();
    // Index 0 is X and 1 is Y in the travel arrays, while the machine axis behind each letter is
    // looked up. If a letter has no axis, or its minimum is not below its maximum, the travel
    // keeps the defaults of RasterMachine.
    for (int a = 0; a < 2; ++a) {
        const int axis = axes.AxisOfLetter(a == 0 ? 'X' : 'Y');
        if (axis < 0 || axis >= NumAxes)
            continue;
        const AxisParams& p = GetMachineParams().Axis[axis];
        if (p.MinPosition < p.MaxPosition) {
            // Machine limits become program coordinates by subtracting the offset: an axis from 0
            // to 300 with an offset of 50 can be reached from -50 to 250.
            m.travelMin[a] = p.MinPosition - offset[axis];
            m.travelMax[a] = p.MaxPosition - offset[axis];
        }
    }
    std::string error, notice;
    bool ok = false;
    {
        // The block ends the progress dialog before a message box opens; being modal for the
        // application, it would otherwise still be up behind the message.
        wxProgressDialog progress(_("Import Filter"), _("Converting Image..."), 100, this,
                                  wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        ok = WriteRasterProgram(ToRgb(CurrentImage()), m_settings, m, m_parser->GetInputFileName(),
                                NarrowFileName(m_parser->GetOutputFileName()), error,
                                [&progress](int p) { progress.Update(std::clamp(p, 0, 99)); }, &notice);
    }
    // A caller that passes failure gets the error text there and no message box appears; otherwise
    // the dialog shows it. A notice is shown only after success, and the method still returns true
    // then.
    if (!ok && failure)
        *failure = error;
    else if (!ok)
        ShowError(wxString::FromUTF8(error));
    else if (!notice.empty())
        ShowNotice(wxString::FromUTF8(notice));
    return ok;
}
