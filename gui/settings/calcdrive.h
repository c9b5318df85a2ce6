// "Calculation of axis parameters": the drive calculator for one machine
// axis.  The operator chooses the motor type and a motor from the catalogue
// (or enters its data), the drive type with its bearings, a ball screw from
// the catalogue (or its dimensions) or a belt drive, an optional gear, the
// moving mass and the supply voltage; every selection, check box, the
// "Calculate" button and Enter in four fields run the calculation
// (drivecalc.h), which fills the result fields and the hint box.  It reads
// nothing from the machine configuration and writes nothing back.
// GUI thread only.
#pragma once
#include "gui/settings/drivecalc.h"

#include <wx/dialog.h>

#include <map>

class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

class CalcDrive : public wxDialog {
public:
    CalcDrive(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

    // Reads the fields and working values, runs the calculation and shows it.
    void Calculate();
    void ResetFieldColours();
    void MarkWrongField(wxTextCtrl* field, const wxString& message);

    void OnMotorTypeSelect(wxCommandEvent& event);
    void OnGearCheck(wxCommandEvent& event);
    void OnTransmissionSelect(wxCommandEvent& event);
    void OnMotorSelect(wxCommandEvent& event);
    void OnDriveTypeSelect(wxCommandEvent& event);
    void OnBearingSelect(wxCommandEvent& event);
    void OnSpindleSelect(wxCommandEvent& event);
    void OnBrakingCheck(wxCommandEvent& event);
    void OnCalculateButton(wxCommandEvent& event);
    // Enter in the steps, length, weight and voltage fields.
    void OnStepsEnter(wxCommandEvent& event);
    void OnLengthEnter(wxCommandEvent& event);
    void OnWeightEnter(wxCommandEvent& event);
    void OnVoltageEnter(wxCommandEvent& event);

    // The window of that name ("ID_TEXTCTRL4", "ID_CHOICE3", ...).
    wxWindow* Control(const wxString& name) const;
    wxTextCtrl* Text(const wxString& name) const;
    wxChoice* Choice(const wxString& name) const;
    wxCheckBox* Check(const wxString& name) const;
    const drivecalc::Inputs& GetWorkingValues() const { return m_work; }

private:
    drivecalc::Inputs ReadInputs() const;
    wxTextCtrl* FieldOf(drivecalc::Field field) const;

    drivecalc::Inputs m_work; // the working values the handlers set
};
