#include "gui/cam/importconstrucam.h"

#include "config/formatting.h"
#include "machine/generalparams.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

ImportConstruCam::ImportConstruCam(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("ConstruCam Import Filter"), pos, size, wxDEFAULT_DIALOG_STYLE)
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);

    wxStaticBoxSizer* feedBox = new wxStaticBoxSizer(wxVERTICAL, this, _("Feedrate"));
    m_feedKeep = new wxRadioButton(feedBox->GetStaticBox(), wxID_ANY, _("Leave F unchanged"), wxDefaultPosition,
                                   wxDefaultSize, wxRB_GROUP);
    m_feedPerSecond = new wxRadioButton(feedBox->GetStaticBox(), wxID_ANY, _("Replace F in mm/s by mm/min"));
    m_feedConstant = new wxRadioButton(feedBox->GetStaticBox(), wxID_ANY, _("Ignore F, set constant feed"));
    m_feed = new wxTextCtrl(feedBox->GetStaticBox(), wxID_ANY, FormatFixed(GetGeneralParams().DefaultFeed, 9, true),
                            wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
    feedBox->Add(m_feedKeep, 0, wxALL, 3);
    feedBox->Add(m_feedPerSecond, 0, wxALL, 3);
    wxBoxSizer* feedRow = new wxBoxSizer(wxHORIZONTAL);
    feedRow->Add(m_feedConstant, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    feedRow->Add(m_feed, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    feedRow->Add(new wxStaticText(feedBox->GetStaticBox(), wxID_ANY, _("mm/min")), 0,
                 wxALIGN_CENTER_VERTICAL | wxALL, 3);
    feedBox->Add(feedRow);
    top->Add(feedBox, 0, wxEXPAND | wxALL, 5);

    wxStaticBoxSizer* speedBox = new wxStaticBoxSizer(wxVERTICAL, this, _("Spindle Speed"));
    m_speedKeep = new wxRadioButton(speedBox->GetStaticBox(), wxID_ANY, _("Leave S unchanged"), wxDefaultPosition,
                                    wxDefaultSize, wxRB_GROUP);
    m_speedConstant = new wxRadioButton(speedBox->GetStaticBox(), wxID_ANY, _("Ignore S, set constant speed"));
    m_speed = new wxTextCtrl(speedBox->GetStaticBox(), wxID_ANY, FormatFixed(GetGeneralParams().DefaultRPM, 9, true),
                             wxDefaultPosition, wxDefaultSize, wxTE_RIGHT);
    speedBox->Add(m_speedKeep, 0, wxALL, 3);
    wxBoxSizer* speedRow = new wxBoxSizer(wxHORIZONTAL);
    speedRow->Add(m_speedConstant, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    speedRow->Add(m_speed, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    speedRow->Add(new wxStaticText(speedBox->GetStaticBox(), wxID_ANY, _("1/min")), 0,
                  wxALIGN_CENTER_VERTICAL | wxALL, 3);
    speedBox->Add(speedRow);
    top->Add(speedBox, 0, wxEXPAND | wxALL, 5);

    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 5);
    SetSizerAndFit(top);
    m_feedKeep->SetValue(true);
    m_speedKeep->SetValue(true);
}

ConstruCamChoice ImportConstruCam::GetChoice() const
{
    ConstruCamChoice c;
    c.replaceFeedMmPerS = m_feedPerSecond->GetValue();
    c.constantFeed = m_feedConstant->GetValue();
    c.feedText = m_feed->GetValue();
    c.constantSpeed = m_speedConstant->GetValue();
    c.speedText = m_speed->GetValue();
    return c;
}

bool ConstruCamOptions::Show(wxWindow* parent, ConstruCamChoice& choice)
{
    ImportConstruCam dlg(parent, wxID_ANY);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    choice = dlg.GetChoice();
    return true;
}
