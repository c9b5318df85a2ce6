#include "gui/settings/calcdrive.h"

#include "config/formatting.h"
#include "gui/widgets/mytextctrl.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>


using drivecalc::Field;

namespace {

struct FieldName {
    Field field;
    const char* name;
};
constexpr FieldName kFieldNames[] = {
    {Field::Length, "ID_TEXTCTRL13"},    {Field::Diameter, "ID_TEXTCTRL14"}, {Field::Core, "ID_TEXTCTRL16"},
    {Field::Pitch, "ID_TEXTCTRL15"},     {Field::BeltTeeth, "ID_TEXTCTRL17"}, {Field::BeltPitch, "ID_TEXTCTRL18"},
    {Field::Weight, "ID_TEXTCTRL5"},     {Field::Pinion, "ID_TEXTCTRL1"},   {Field::GearWheel, "ID_TEXTCTRL2"},
    {Field::Steps, "ID_TEXTCTRL3"},      {Field::Motor1, "ID_TEXTCTRL12"},  {Field::Motor2, "ID_TEXTCTRL19"},
    {Field::Motor3, "ID_TEXTCTRL20"},    {Field::Motor4, "ID_TEXTCTRL21"},  {Field::Motor5, "ID_TEXTCTRL22"},
    {Field::Motor6, "ID_TEXTCTRL23"},    {Field::Voltage, "ID_TEXTCTRL24"}, {Field::MinBraking, "ID_TEXTCTRL26"},
};
const char* const kMotorFields[6] = {"ID_TEXTCTRL12", "ID_TEXTCTRL19", "ID_TEXTCTRL20",
                                     "ID_TEXTCTRL21", "ID_TEXTCTRL22", "ID_TEXTCTRL23"};
const char* const kMotorLabels[6] = {"ID_STATICTEXT23", "ID_STATICTEXT24", "ID_STATICTEXT25",
                                     "ID_STATICTEXT26", "ID_STATICTEXT27", "ID_STATICTEXT28"};

wxString Fmt(const char* format, double v) { return wxString::Format(format, v); }

// A catalogue text whose key holds non-ASCII characters (the literal is UTF-8
// whatever the locale's character type).
wxString Utf8Text(const char* key) { return wxGetTranslation(wxString::FromUTF8(key)); }

} // namespace

CalcDrive::CalcDrive(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : wxDialog(parent, id, _("Calculation of axis parameters"))
{
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    auto* inputs = new wxBoxSizer(wxVERTICAL);
    auto* heading = new wxStaticText(this, wxID_ANY, _("Given Axis Parameters:"));
    heading->SetFont(wxFontInfo(12).Bold());
    inputs->Add(heading, 0, wxALL, 5);

    auto group = [&](wxSizer* into, const wxString& title) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, title);
        auto* grid = new wxFlexGridSizer(2, 3, 5);
        grid->AddGrowableCol(1);
        box->Add(grid, 1, wxALL | wxEXPAND, 3);
        into->Add(box, 0, wxALL | wxEXPAND, 3);
        return std::make_pair(box, grid);
    };
    auto label = [&](wxFlexGridSizer* grid, const wxString& text, const char* name = "") {
        auto* l = new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, name);
        grid->Add(l, 0, wxALIGN_CENTER_VERTICAL);
        return l;
    };
    auto field = [&](wxFlexGridSizer* grid, const char* name, const wxString& value = wxString()) {
        auto* t = new myTextCtrl(this, wxID_ANY, value, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT | wxTE_PROCESS_ENTER,
                                 wxDefaultValidator, name);
        grid->Add(t, 1, wxEXPAND);
        return t;
    };
    auto choice = [&](wxSizer* into, const char* name, std::initializer_list<wxString> items) {
        const std::vector<wxString> list(items);
        auto* c = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, int(list.size()), list.data(), 0,
                               wxDefaultValidator, name);
        c->SetSelection(0);
        into->Add(c, 0, wxEXPAND | wxALL, 2);
        return c;
    };

    auto [motorTypeBox, motorTypeGrid] = group(inputs, _("Select Motor type:"));
    (void)motorTypeGrid;
    choice(motorTypeBox, "ID_CHOICE3", {_("Stepping motor"), _("Servo motor")});

    auto [gearBox, gearGrid] = group(inputs, _("Select Gear type:"));
    gearBox->Insert(0, new wxCheckBox(this, wxID_ANY, _("Gear reduction between motor and spindle/belt"),
                                      wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "ID_CHECKBOX1"),
                    0, wxALL, 2);
    label(gearGrid, _("Pinion no. of teeth:"));
    field(gearGrid, "ID_TEXTCTRL1");
    label(gearGrid, _("Gear wheel no. of teeth:"));
    field(gearGrid, "ID_TEXTCTRL2");
    label(gearGrid, _("Gear ratio:"));
    field(gearGrid, "ID_TEXTCTRL11", "1");
    label(gearGrid, _("Transmission type:"));
    choice(gearGrid, "ID_CHOICE6",
           {_("timing belt"), _("open gear transmission"), _("gear in oil bath"), _("worm gear")});

    auto [motorBox, motorGrid] = group(inputs, _("Motor details:"));
    (void)motorBox;
    label(motorGrid, _("Select motor:"));
    choice(motorGrid, "ID_CHOICE2", {_("custom values")});
    for (int k = 0; k < 6; ++k) {
        label(motorGrid, wxString(), kMotorLabels[k]);
        field(motorGrid, kMotorFields[k]);
    }
    label(motorGrid, wxString(), "ID_STATICTEXT6");
    field(motorGrid, "ID_TEXTCTRL3");

    auto [driveBox, driveGrid] = group(inputs, _("Select drive type:"));
    (void)driveGrid;
    choice(driveBox, "ID_CHOICE4", {_("Ball screw"), _("Acme screw"), _("Belt drive")});
    choice(driveBox, "ID_CHOICE5",
           {_("bearing fixed - fixed"), _("bearing fixed - floating"), _("bearing floating - floating"),
            _("bearing fixed - nothing")});

    auto* middle = new wxBoxSizer(wxVERTICAL);
    auto [spindleBox, spindleGrid] = group(middle, _("Select Spindle:"));
    spindleBox->Insert(0, new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                       wxDefaultValidator, "ID_CHOICE1"),
                       0, wxALL | wxEXPAND, 2);
    label(spindleGrid, _("Length (mm):"));
    field(spindleGrid, "ID_TEXTCTRL13");
    label(spindleGrid, _("Diameter (mm):"));
    field(spindleGrid, "ID_TEXTCTRL14");
    label(spindleGrid, _("Pitch: (mm)"));
    field(spindleGrid, "ID_TEXTCTRL15");
    label(spindleGrid, _("Core diameter (mm):"));
    field(spindleGrid, "ID_TEXTCTRL16");

    auto [beltBox, beltGrid] = group(middle, _("Belt Drive"));
    (void)beltBox;
    label(beltGrid, _("Pinion no. of teeth:"));
    field(beltGrid, "ID_TEXTCTRL17");
    label(beltGrid, _("Belt pitch (mm):"));
    field(beltGrid, "ID_TEXTCTRL18");

    auto [machineBox, machineGrid] = group(middle, _("Machine Data:"));
    label(machineGrid, _("Weight of all moving parts on this axis (kg):"));
    field(machineGrid, "ID_TEXTCTRL5");
    label(machineGrid, _("Motor supply voltage:"));
    field(machineGrid, "ID_TEXTCTRL24");
    machineBox->Add(new wxCheckBox(this, wxID_ANY, _("Calculate braking distance"), wxDefaultPosition, wxDefaultSize,
                                   0, wxDefaultValidator, "ID_CHECKBOX2"),
                    0, wxALL, 2);
    auto* brakingGrid = new wxFlexGridSizer(2, 3, 5);
    label(brakingGrid, _("min. braking distance (mm):"));
    field(brakingGrid, "ID_TEXTCTRL26");
    machineBox->Add(brakingGrid, 0, wxALL | wxEXPAND, 3);

    auto* results = new wxBoxSizer(wxVERTICAL);
    auto* resultsHeading = new wxStaticText(this, wxID_ANY, _("Results:"));
    resultsHeading->SetFont(wxFontInfo(12).Bold());
    results->Add(resultsHeading, 0, wxALL, 5);
    auto* resultGrid = new wxFlexGridSizer(2, 3, 5);
    const std::pair<wxString, const char*> first[] = {{_("Steps/mm:"), "ID_TEXTCTRL4"},
                                                      {_("Spindle critical rpm:"), "ID_TEXTCTRL8"},
                                                      {_("Inertia ratio:"), "ID_TEXTCTRL9"},
                                                      {_("Corner rpm stepping motor:"), "ID_TEXTCTRL10"},
                                                      {_("Pulse frequency:"), "ID_TEXTCTRL27"}};
    for (const auto& [text, name] : first) {
        label(resultGrid, text);
        field(resultGrid, name)->Disable();
    }
    results->Add(resultGrid, 0, wxALL | wxEXPAND, 3);
    auto* note = new wxStaticText(this, wxID_ANY,
                                  _("The following values are only given as a rule \nof thump. Actual values  depend "
                                    "on the machine \ncharacteristics and could be very different."),
                                  wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT31");
    note->SetFont(wxFontInfo(8).Bold().Italic());
    results->Add(note, 0, wxALL, 5);
    auto* secondGrid = new wxFlexGridSizer(2, 3, 5);
    const std::pair<wxString, const char*> second[] = {{_("max. velocity (mm/s):"), "ID_TEXTCTRL6"},
                                                       {Utf8Text("max. acceleration mm/s²:"), "ID_TEXTCTRL7"},
                                                       {_("Braking distance (mm):"), "ID_TEXTCTRL28"},
                                                       {_("max. vel. for braking dist.:"), "ID_TEXTCTRL29"}};
    for (const auto& [text, name] : second) {
        label(secondGrid, text)->SetFont(wxFontInfo(8).Italic());
        field(secondGrid, name)->Disable();
    }
    results->Add(secondGrid, 0, wxALL | wxEXPAND, 3);
    auto* calculate = new wxButton(this, wxID_ANY, _("Calculate"), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "ID_BUTTON1");
    results->Add(calculate, 0, wxALL | wxALIGN_RIGHT, 5);
    results->Add(new wxStaticText(this, wxID_ANY, _("Hints and notes:")), 0, wxLEFT | wxTOP, 5);
    auto* hints = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxTE_MULTILINE | wxTE_WORDWRAP, wxDefaultValidator, "ID_TEXTCTRL25");
    hints->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(150, 40))));
    results->Add(hints, 1, wxALL | wxEXPAND, 5);

    columns->Add(inputs, 0, wxEXPAND);
    columns->Add(middle, 0, wxEXPAND);
    columns->Add(results, 1, wxEXPAND);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(columns, 1, wxALL | wxEXPAND, 5);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_CENTER, 5);

    // Opening state: gear, transmission, motor data, screw dimensions,
    // braking distance and every result disabled.
    for (const char* name : {"ID_TEXTCTRL1", "ID_TEXTCTRL2", "ID_TEXTCTRL11", "ID_CHOICE6", "ID_TEXTCTRL14",
                             "ID_TEXTCTRL15", "ID_TEXTCTRL16", "ID_TEXTCTRL26"})
        Control(name)->Disable();
    for (const char* name : kMotorFields)
        Control(name)->Disable();

    Choice("ID_CHOICE3")->Bind(wxEVT_CHOICE, &CalcDrive::OnMotorTypeSelect, this);
    Check("ID_CHECKBOX1")->Bind(wxEVT_CHECKBOX, &CalcDrive::OnGearCheck, this);
    Choice("ID_CHOICE6")->Bind(wxEVT_CHOICE, &CalcDrive::OnTransmissionSelect, this);
    Choice("ID_CHOICE2")->Bind(wxEVT_CHOICE, &CalcDrive::OnMotorSelect, this);
    Choice("ID_CHOICE4")->Bind(wxEVT_CHOICE, &CalcDrive::OnDriveTypeSelect, this);
    Choice("ID_CHOICE5")->Bind(wxEVT_CHOICE, &CalcDrive::OnBearingSelect, this);
    Choice("ID_CHOICE1")->Bind(wxEVT_CHOICE, &CalcDrive::OnSpindleSelect, this);
    Check("ID_CHECKBOX2")->Bind(wxEVT_CHECKBOX, &CalcDrive::OnBrakingCheck, this);
    calculate->Bind(wxEVT_BUTTON, &CalcDrive::OnCalculateButton, this);
    // Enter in four fields runs the calculation; elsewhere it does nothing.
    Text("ID_TEXTCTRL3")->Bind(wxEVT_TEXT_ENTER, &CalcDrive::OnStepsEnter, this);
    Text("ID_TEXTCTRL13")->Bind(wxEVT_TEXT_ENTER, &CalcDrive::OnLengthEnter, this);
    Text("ID_TEXTCTRL5")->Bind(wxEVT_TEXT_ENTER, &CalcDrive::OnWeightEnter, this);
    Text("ID_TEXTCTRL24")->Bind(wxEVT_TEXT_ENTER, &CalcDrive::OnVoltageEnter, this);

    wxChoice* spindles = Choice("ID_CHOICE1");
    spindles->Append(_("custom values"));
    for (const auto& s : drivecalc::BallScrewCatalogue)
        spindles->Append(wxString::FromUTF8(s.name));
    spindles->SetSelection(1);

    SetSizerAndFit(top);
    Centre();
    wxCommandEvent none;
    OnMotorTypeSelect(none);
    OnMotorSelect(none);
    OnDriveTypeSelect(none);
    OnSpindleSelect(none);
    OnGearCheck(none);
    OnBrakingCheck(none);
    OnBearingSelect(none);
}

wxWindow* CalcDrive::Control(const wxString& name) const { return FindWindow(name); }
wxTextCtrl* CalcDrive::Text(const wxString& name) const { return dynamic_cast<wxTextCtrl*>(FindWindow(name)); }
wxChoice* CalcDrive::Choice(const wxString& name) const { return dynamic_cast<wxChoice*>(FindWindow(name)); }
wxCheckBox* CalcDrive::Check(const wxString& name) const { return dynamic_cast<wxCheckBox*>(FindWindow(name)); }

wxTextCtrl* CalcDrive::FieldOf(Field field) const
{
    for (const FieldName& f : kFieldNames)
        if (f.field == field)
            return Text(f.name);
    return nullptr;
}

drivecalc::Inputs CalcDrive::ReadInputs() const
{
    drivecalc::Inputs in = m_work;
    auto real = [&](Field f) { return ParseDouble(FieldOf(f)->GetValue()); };
    // A whole decimal number; a fraction, an exponent or a number beyond the
    // int range reads as 0.
    auto whole = [&](Field f) { return ParseInt(FieldOf(f)->GetValue()); };
    in.length = real(Field::Length);
    in.diameter = real(Field::Diameter);
    in.core = real(Field::Core);
    in.pitch = real(Field::Pitch);
    in.beltTeeth = whole(Field::BeltTeeth);
    in.beltPitch = real(Field::BeltPitch);
    in.weight = real(Field::Weight);
    in.pinion = whole(Field::Pinion);
    in.gearWheel = whole(Field::GearWheel);
    in.steps = whole(Field::Steps);
    const Field motor[6] = {Field::Motor1, Field::Motor2, Field::Motor3, Field::Motor4, Field::Motor5, Field::Motor6};
    for (int k = 0; k < 6; ++k)
        in.motor[k] = real(motor[k]);
    in.voltage = real(Field::Voltage);
    in.minBraking = real(Field::MinBraking);
    return in;
}

void CalcDrive::ResetFieldColours()
{
    for (const FieldName& f : kFieldNames)
        Text(f.name)->SetBackgroundColour(*wxWHITE);
    Refresh();
}

void CalcDrive::MarkWrongField(wxTextCtrl* field, const wxString& message)
{
    Text("ID_TEXTCTRL25")->AppendText(message + "\n");
    field->SetBackgroundColour(wxColour(255, 160, 160));
    field->SetFocus();
}

void CalcDrive::Calculate()
{
    Text("ID_TEXTCTRL25")->Clear();
    ResetFieldColours();
    const drivecalc::Results r = drivecalc::Calculate(ReadInputs());
    for (const drivecalc::WrongInput& w : r.wrong)
        MarkWrongField(FieldOf(w.field), wxGetTranslation(wxString::FromUTF8(w.message)));
    if (r.gearRatio)
        Text("ID_TEXTCTRL11")->ChangeValue(Fmt("%.3f", *r.gearRatio));
    Text("ID_TEXTCTRL4")->ChangeValue(Fmt("%.4f", r.stepsPerMm));
    if (r.criticalRpm)
        Text("ID_TEXTCTRL8")->ChangeValue(Fmt("%.0f", *r.criticalRpm));
    Text("ID_TEXTCTRL9")->ChangeValue(Fmt("%.2f", r.inertiaRatio));
    if (r.cornerRpm)
        Text("ID_TEXTCTRL10")->ChangeValue(Fmt("%.0f", *r.cornerRpm));
    Text("ID_TEXTCTRL27")->ChangeValue(Fmt("%.2f kHz", r.pulseKHz));
    Text("ID_TEXTCTRL6")->ChangeValue(Fmt("%.0f mm/min", r.maxVelocity));
    Text("ID_TEXTCTRL7")->ChangeValue(Fmt("%.0f", r.maxAcceleration));
    if (r.brakingVelocity)
        Text("ID_TEXTCTRL29")->ChangeValue(Fmt("%.0f mm/min", *r.brakingVelocity));
    Text("ID_TEXTCTRL28")->ChangeValue(Fmt("%.2f mm", r.brakingDistance));
    for (const std::string& h : r.hints)
        Text("ID_TEXTCTRL25")->AppendText(wxGetTranslation(wxString::FromUTF8(h)) + "\n");
}

void CalcDrive::OnMotorTypeSelect(wxCommandEvent&)
{
    m_work.stepper = Choice("ID_CHOICE3")->GetSelection() == 0;
    Control("ID_TEXTCTRL24")->Enable(m_work.stepper);
    const wxString stepping[7] = {_("Microsteps/full step:"), Utf8Text("Stepping angle °/Step:"), _("Torque Nm:"),
                                  _("Current A:"),            _("Resistance Ohm:"),        _("Induct mH:"),
                                  Utf8Text("Inertia gcm²:")};
    const wxString servo[7] = {_("effective steps/rev:"), _("Speed rpm:"),   _("Power W:"),       _("nom. torque Nm:"),
                               _("Stall torque Nm:"),     Utf8Text("Inertia gcm²:"), wxString()};
    const wxString* labels = m_work.stepper ? stepping : servo;
    static_cast<wxStaticText*>(Control("ID_STATICTEXT6"))->SetLabel(labels[0]);
    for (int k = 0; k < 6; ++k)
        static_cast<wxStaticText*>(Control(kMotorLabels[k]))->SetLabel(labels[k + 1]);
    Control("ID_STATICTEXT28")->Show(m_work.stepper);
    Control("ID_TEXTCTRL23")->Show(m_work.stepper);
    wxChoice* motors = Choice("ID_CHOICE2");
    motors->Clear();
    motors->Append(_("custom values"));
    if (m_work.stepper)
        for (const auto& m : drivecalc::StepperMotorCatalogue)
            motors->Append(wxString::FromUTF8(m.name));
    else
        for (const auto& m : drivecalc::ServoMotorCatalogue)
            motors->Append(wxString::FromUTF8(m.name));
    motors->SetSelection(1);
    motors->SetFocus();
    Layout();
    wxCommandEvent none;
    OnMotorSelect(none);
}

void CalcDrive::OnMotorSelect(wxCommandEvent&)
{
    const int sel = Choice("ID_CHOICE2")->GetSelection();
    const int count = m_work.stepper ? int(drivecalc::StepperMotorCatalogue.size())
                                     : int(drivecalc::ServoMotorCatalogue.size());
    if (sel < 0 || sel > count)
        return;
    const int fields = m_work.stepper ? 6 : 5;
    for (int k = 0; k < fields; ++k) {
        Control(kMotorFields[k])->Enable(sel == 0);
        if (sel == 0)
            Text(kMotorFields[k])->ChangeValue(m_work.stepper && k == 0 ? "1.8" : "");
    }
    if (sel > 0) {
        double values[6];
        const char* formats[6] = {"%.1f", "%.3f", "%.2f", "%.2f", "%.2f", "%.0f"};
        if (m_work.stepper) {
            const auto& m = drivecalc::StepperMotorCatalogue[size_t(sel - 1)];
            const double v[6] = {m.stepAngle, m.torque, m.current, m.resistance, m.inductance, m.inertia};
            std::copy(v, v + 6, values);
        } else {
            const auto& m = drivecalc::ServoMotorCatalogue[size_t(sel - 1)];
            const double v[6] = {m.speed, m.power, m.nominalTorque, m.stallTorque, m.inertia, 0};
            std::copy(v, v + 6, values);
        }
        for (int k = 0; k < fields; ++k)
            Text(kMotorFields[k])->ChangeValue(Fmt(formats[k], values[k]));
    }
    Calculate();
}

void CalcDrive::OnSpindleSelect(wxCommandEvent&)
{
    const int sel = Choice("ID_CHOICE1")->GetSelection();
    if (sel < 0 || sel > int(drivecalc::BallScrewCatalogue.size()))
        return;
    const char* names[3] = {"ID_TEXTCTRL14", "ID_TEXTCTRL15", "ID_TEXTCTRL16"};
    for (const char* n : names)
        Control(n)->Enable(sel == 0);
    if (sel == 0) {
        for (const char* n : names)
            Text(n)->ChangeValue("");
        Control("ID_TEXTCTRL14")->SetFocus();
    } else {
        const auto& s = drivecalc::BallScrewCatalogue[size_t(sel - 1)];
        Text("ID_TEXTCTRL14")->ChangeValue(Fmt("%.2f", s.diameter));
        Text("ID_TEXTCTRL15")->ChangeValue(Fmt("%.2f", s.pitch));
        Text("ID_TEXTCTRL16")->ChangeValue(Fmt("%.2f", s.core));
        Control("ID_TEXTCTRL13")->SetFocus();
    }
    Calculate();
}

void CalcDrive::OnDriveTypeSelect(wxCommandEvent&)
{
    const int sel = Choice("ID_CHOICE4")->GetSelection();
    if (sel == 0 || sel == 1 || sel == 2) {
        m_work.screw = sel != 2;
        m_work.driveEfficiency = sel == 0 ? 0.8 : sel == 1 ? 0.3 : 0.9;
        for (const char* n : {"ID_CHOICE5", "ID_CHOICE1", "ID_TEXTCTRL13"})
            Control(n)->Enable(m_work.screw);
        for (const char* n : {"ID_TEXTCTRL17", "ID_TEXTCTRL18"})
            Control(n)->Enable(!m_work.screw);
    }
    Calculate();
}

void CalcDrive::OnGearCheck(wxCommandEvent&)
{
    m_work.gear = Check("ID_CHECKBOX1")->GetValue();
    for (const char* n : {"ID_TEXTCTRL1", "ID_TEXTCTRL2", "ID_CHOICE6"})
        Control(n)->Enable(m_work.gear);
    if (m_work.gear) {
        wxCommandEvent none;
        OnTransmissionSelect(none); // also calculates
        return;
    }
    Control("ID_TEXTCTRL11")->Disable();
    Text("ID_TEXTCTRL11")->ChangeValue("1");
    m_work.gearEfficiency = 1.0;
    Calculate();
}

void CalcDrive::OnTransmissionSelect(wxCommandEvent&)
{
    const double efficiency[4] = {0.9, 0.8, 0.9, 0.5};
    const int sel = Choice("ID_CHOICE6")->GetSelection();
    // Without the gear its efficiency stays 1.0 (the choice is disabled
    // then; the gear check takes the selection when the gear comes on).
    if (sel >= 0 && sel < 4 && m_work.gear)
        m_work.gearEfficiency = efficiency[sel];
    Calculate();
}

void CalcDrive::OnBearingSelect(wxCommandEvent&)
{
    const double factor[4] = {220000000.0, 151000000.0, 97000000.0, 34000000.0};
    const int sel = Choice("ID_CHOICE5")->GetSelection();
    if (sel >= 0 && sel < 4)
        m_work.criticalSpeedFactor = factor[sel];
    Calculate();
}

void CalcDrive::OnBrakingCheck(wxCommandEvent&)
{
    m_work.braking = Check("ID_CHECKBOX2")->GetValue();
    Control("ID_TEXTCTRL26")->Enable(m_work.braking);
    if (m_work.braking)
        Control("ID_TEXTCTRL26")->SetFocus();
    Calculate();
}

void CalcDrive::OnCalculateButton(wxCommandEvent&) { Calculate(); }
void CalcDrive::OnStepsEnter(wxCommandEvent&) { Calculate(); }
void CalcDrive::OnLengthEnter(wxCommandEvent&) { Calculate(); }
void CalcDrive::OnWeightEnter(wxCommandEvent&) { Calculate(); }
void CalcDrive::OnVoltageEnter(wxCommandEvent&) { Calculate(); }
