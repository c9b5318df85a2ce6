/*
 * Builds the options dialog for converting a ConstruCAM program and turns its controls into a
 * ConstruCamChoice. The constructor creates a feed group and a speed group, each with radio
 * buttons and a value field, then sets the starting choices and the permitted ranges. GetChoice
 * reads the buttons and fields back, and ConstruCamOptions wraps creation, modal run and reading
 * into one call. The limits come from the machine's parameters when the dialog is built, so a
 * dialog kept open does not follow later changes.
 */
#include "gui/cam/importconstrucam.h"

#include "config/formatting.h"
#include "gui/cam/LayerDialog.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"
#include "machine/generalparams.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
// These ids are handed out while the program starts and can change when other code draws ids too.
// The name strings given to the controls stay the same.
const long ID_PANEL1 = wxNewId();
const long ID_RADIOBUTTON1 = wxNewId();
const long ID_RADIOBUTTON2 = wxNewId();
const long ID_RADIOBUTTON3 = wxNewId();
const long ID_TEXTCTRL1 = wxNewId();
const long ID_STATICTEXT1 = wxNewId();
const long ID_RADIOBUTTON5 = wxNewId();
const long ID_RADIOBUTTON4 = wxNewId();
const long ID_TEXTCTRL2 = wxNewId();
const long ID_STATICTEXT2 = wxNewId();

// The style matters for the first button of a group, which passes wxRB_GROUP; the buttons after it
// pass none and join that group.
wxRadioButton* Radio(wxWindow* parent, long id, const wxString& label, const char* name, long style = 0)
{
    return new wxRadioButton(parent, id, label, wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator, name);
}

// A right-aligned value field and its unit label in one row.
myTextCtrl* ValueRow(wxWindow* parent, wxSizer* sizer, long id, const char* name, double value, long labelId,
                     const char* labelName, const wxString& unit)
{
    auto* field = new myTextCtrl(parent, id, FormatFixed(value, 9, true), wxDefaultPosition, wxDefaultSize, wxTE_RIGHT,
                                 wxDefaultValidator, name);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(field, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    row->Add(new wxStaticText(parent, labelId, unit, wxDefaultPosition, wxDefaultSize, 0, labelName), 0,
             wxALIGN_CENTER_VERTICAL | wxALL, 3);
    sizer->Add(row);
    return field;
}
} // namespace

// The id, position and size arguments are ignored: the dialog uses -1 and the defaults, and takes
// its size from the sizers.
ImportConstruCam::ImportConstruCam(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&)
    : wxDialog(parent, -1, _("ConstruCam Import Filter"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE)
{
    auto* panel = new wxPanel(this, ID_PANEL1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    const GeneralParams& gp = GetGeneralParams();

    auto* feedBox = new wxStaticBoxSizer(wxVERTICAL, panel, _("Feedrate"));
    // The controls become children of the box rather than of the panel, as wxWidgets advises for a
    // static box sizer.
    wxWindow* fb = feedBox->GetStaticBox();
    // Order of creation forms the group: the two buttons made next belong to this one, so choosing
    // one of the three clears the others.
    m_feedKeep = Radio(fb, ID_RADIOBUTTON1, _("Leave F unchanged"), "ID_RADIOBUTTON1", wxRB_GROUP);
    m_feedPerSecond = Radio(fb, ID_RADIOBUTTON2, _("Replace F in mm/s by mm/min"), "ID_RADIOBUTTON2");
    m_feedConstant = Radio(fb, ID_RADIOBUTTON3, _("Ignore F, set constant feed"), "ID_RADIOBUTTON3");
    for (wxWindow* w : {m_feedKeep, m_feedPerSecond, m_feedConstant})
        feedBox->Add(w, 0, wxALL, 3);
    m_feed = ValueRow(fb, feedBox, ID_TEXTCTRL1, "ID_TEXTCTRL1", gp.DefaultFeed, ID_STATICTEXT1, "ID_STATICTEXT1",
                      _("mm/min"));
    panelSizer->Add(feedBox, 0, wxEXPAND | wxALL, 5);

    auto* speedBox = new wxStaticBoxSizer(wxVERTICAL, panel, _("Spindle Speed"));
    wxWindow* sb = speedBox->GetStaticBox();
    m_speedKeep = Radio(sb, ID_RADIOBUTTON5, _("Leave S unchanged"), "ID_RADIOBUTTON5", wxRB_GROUP);
    m_speedConstant = Radio(sb, ID_RADIOBUTTON4, _("Ignore S, set constant speed"), "ID_RADIOBUTTON4");
    for (wxWindow* w : {m_speedKeep, m_speedConstant})
        speedBox->Add(w, 0, wxALL, 3);
    m_speed = ValueRow(sb, speedBox, ID_TEXTCTRL2, "ID_TEXTCTRL2", gp.DefaultRPM, ID_STATICTEXT2, "ID_STATICTEXT2",
                       _("1/min"));
    panelSizer->Add(speedBox, 0, wxEXPAND | wxALL, 5);
    panel->SetSizer(panelSizer);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 5);
    SetSizerAndFit(top);
    // Set explicitly, because otherwise the first button of the group, "Leave F unchanged", would
    // be the one preselected.
    m_feedPerSecond->SetValue(true);
    m_speedKeep->SetValue(true);

    // The ranges: a feed of at least 1 mm/min up to the fastest axis, a
    // speed within the spindle's range.
    SetFloatValidator(m_feed, 1, MaxImportFeed(), nullptr);
    // SpindleRange fills in both limits through its reference arguments.
    double minS = 0, maxS = 0;
    SpindleRange(minS, maxS);
    SetFloatValidator(m_speed, minS, maxS, nullptr);
}

ConstruCamChoice ImportConstruCam::GetChoice() const
{
    // "Leave F unchanged" has no flag of its own: it shows as replaceFeedMmPerS and constantFeed
    // both false. At most one of the two is true, as their buttons share a group. Likewise,
    // constantSpeed false means that S is kept.
    ConstruCamChoice c;
    c.replaceFeedMmPerS = m_feedPerSecond->GetValue();
    c.constantFeed = m_feedConstant->GetValue();
    // The values as their ranges admit them, as the focus loss leaves them:
    // a feed of 0 or a text is never taken.
    c.feedText = FormatFixed(FloatFieldValue(m_feed), 9, true);
    c.constantSpeed = m_speedConstant->GetValue();
    // Both texts are filled in whichever buttons are chosen, so the flags and not the texts tell
    // whether a constant was asked for.
    c.speedText = FormatFixed(FloatFieldValue(m_speed), 9, true);
    return c;
}

bool ConstruCamOptions::Show(wxWindow* parent, ConstruCamChoice& choice)
{
    ImportConstruCam dlg(parent, wxID_ANY);
    // On cancel the caller's choice stays as it was.
    if (dlg.ShowModal() != wxID_OK)
        return false;
    // Copied out while the dialog still exists, since it is destroyed with its controls on return.
    choice = dlg.GetChoice();
    return true;
}
