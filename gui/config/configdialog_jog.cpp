// The configuration dialog's page "Jogspeed".
#include "gui/config/configdialog.h"
#include "gui/config/configdialog_parts.h"
#include "config/axisnames.h"
#include "config/configfiles.h"
#include "config/constants.h"
#include "config/formatting.h"
#include "config/language.h"
#include "config/logging.h"
#include "config/parafile.h"
#include "config/parameters.h"
#include "config/paths.h"
#include "gui/config/axisoptionsdialog.h"
#include "gui/config/languagechooser.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/config/stepcalcdlg.h"
#include "gui/widgets/validators.h"
#include "gui/hardware/estopoverride.h"
#include "gui/hardware/ioassigndialog.h"
#include "gui/machine/axisnamechoice.h"
#include "gui/machine/parafiledialog.h"
#include "gui/widgets/dontanoymsgbox.h"
#include "gui/state/guiparameters.h"
#include "users/usermanagement.h"
#include "io/iomapping.h"
#include "io/standardpins.h"
#include "io/modbus.h"
#include "motion/machinestate.h"
#include "motion/trajectorylimits.h"
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/gbsizer.h>
#include <wx/imaglist.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <algorithm>
#include <cmath>
#include <utility>

using namespace configdialog;

// Builds the page where jog speeds, step sizes, hotkeys and handwheel settings are edited, and
// keeps it in step with m_machineParams. That copy holds five speed and five step slots, where a
// value above zero is an entry, and the indices by which hotkeys and handwheel pick one. An edit
// changes the copy first; the list boxes, hotkey choices and handwheel combos are then rebuilt
// from it. CoupleHotkeySpeeds comes last where it is needed, because it clamps against the rebuilt
// choices. The filling methods use the controls made here, so the page must be created before it
// is filled.
wxPanel* ConfigDialog::CreateJogPage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL7");
    auto button = [&](const wxString& label, const char* name) {
        return new wxButton(page, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
    };
    auto check = [&](wxSizer* sizer, const wxString& label, const char* name) {
        auto* c = new wxCheckBox(page, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
        sizer->Add(c, 0, wxALL, 2);
        return c;
    };
    // A jog list with its "Add" and "Delete" under it.
    auto listBox = [&](wxSizer* group, int width, const char* name) {
        // The size is given in dialog units, so the list grows with the page's font instead of
        // staying at a fixed number of pixels.
        auto* l = new wxListBox(page, wxID_ANY, wxDefaultPosition, page->ConvertDialogToPixels(wxSize(width, 70)), 0,
                                nullptr, wxLB_SINGLE, wxDefaultValidator, name);
        group->Add(l, 1, wxEXPAND);
        return l;
    };
    // The two buttons come back through the reference parameters, so each call sets a pair of
    // members that UpdateJogButtons later enables or disables.
    auto buttonRow = [&](wxSizer* group, const char* addName, const char* deleteName, wxButton*& add,
                         wxButton*& remove) {
        add = button(_("Add"), addName);
        remove = button(_("Delete"), deleteName);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(add, 1, wxALL, 2);
        row->Add(remove, 1, wxALL, 2);
        group->Add(row, 0, wxEXPAND);
    };
    auto* speeds = Group(page, _("Speed"));
    m_jogSpeedList = listBox(speeds, 150, "ID_LISTBOX1");
    m_includeRapid = check(speeds, _("include rapid"), "ID_CHECKBOX12");
    buttonRow(speeds, "ID_BUTTON9", "ID_BUTTON10", m_addSpeed, m_deleteSpeed);
    auto* steps = Group(page, _("Step size"));
    m_jogStepList = listBox(steps, 120, "ID_LISTBOX2");
    buttonRow(steps, "ID_BUTTON7", "ID_BUTTON8", m_addStep, m_deleteStep);
    m_addSpeed->Bind(wxEVT_BUTTON, &ConfigDialog::OnAddJogSpeed, this);
    m_deleteSpeed->Bind(wxEVT_BUTTON, &ConfigDialog::OnDeleteJogSpeed, this);
    m_addStep->Bind(wxEVT_BUTTON, &ConfigDialog::OnAddJogStep, this);
    m_deleteStep->Bind(wxEVT_BUTTON, &ConfigDialog::OnDeleteJogStep, this);
    // Whether "Delete" is possible depends on the selected row, so every change of selection has
    // the buttons worked out again.
    m_jogSpeedList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateJogButtons(); });
    m_jogStepList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateJogButtons(); });
    m_includeRapid->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnIncludeRapid, this);

    // The texts stay untranslated here and go through wxGetTranslation where they are shown. Their
    // order, linear before rotary and fast before slow, is also the index order of m_hotkeyChoices
    // on which OnHotkeySelect relies.
    const char* speedLabels[4] = {"Linear fast speed", "Linear slow speed", "Rotary fast speed", "Rotary slow speed"};
    auto* hotkeys = Group(page, _("Hotkeys"));
    auto* hk = Grid(2);
    const char* hotkeyNames[4] = {"ID_CHOICE5", "ID_CHOICE9", "ID_CHOICE10", "ID_CHOICE11"};
    for (int i = 0; i < 4; ++i) {
        // The choices start empty, since their entries depend on the stored speeds;
        // FillHotkeyChoice supplies them.
        m_hotkeyChoices[i] = AddChoice(page, hk, wxGetTranslation(speedLabels[i]), wxArrayString(), nullptr, nullptr,
                                       {nullptr, hotkeyNames[i], nullptr});
        m_hotkeyChoices[i]->Bind(wxEVT_CHOICE, &ConfigDialog::OnHotkeySelect, this);
    }
    hotkeys->Add(hk);
    auto* options = Group(page, _("Options"));
    // The setting is named by a member pointer, either into GeneralParams or into MachineParams;
    // the other pointer is null. The handwheel options below use the second place.
    AddCheck(page, options, _("Save Jog settings on exit"), &GeneralParams::SaveJogSettings, nullptr, "ID_CHECKBOX35");

    auto* wheel = Group(page, _("Handwheel"));
    auto* wg = Grid(2);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 2; ++k) {
            wg->Add(new wxStaticText(page, wxID_ANY, k ? _("Step size") : wxGetTranslation(speedLabels[i])), 0,
                    wxALIGN_CENTER_VERTICAL);
            // The window names count along the rows, speed then step. Row i = 1 with k = 1 gives 1
            // + 2 + 1, so "ID_COMBOBOX4".
            auto* c = new wxComboBox(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(150, -1), 0, nullptr, 0,
                                     wxDefaultValidator, wxString::Format("ID_COMBOBOX%d", 1 + 2 * i + k));
            // The array is ordered differently from the names: 0 to 3 are the speeds and 4 to 7
            // the steps. Row 1 with k = 1 lands at 1 + 4 = 5. FillHandwheelChoices lists its
            // values in this same order, so both must change together.
            m_wheelCombos[size_t(i + 4 * k)] = c;
            wg->Add(c, 1, wxEXPAND);
        }
    wheel->Add(wg, 0, wxEXPAND);
    // wxRB_GROUP opens a new radio group here, and the velocity button joins it because it lacks
    // the style.
    m_wheelPosMode = new wxRadioButton(page, wxID_ANY, _("Position mode, allow delayed following"),
                                       wxDefaultPosition, wxDefaultSize, wxRB_GROUP, wxDefaultValidator,
                                       "ID_RADIOBUTTON14");
    m_wheelVelMode = new wxRadioButton(page, wxID_ANY, _("Velocity mode, ignore overturning"), wxDefaultPosition,
                                       wxDefaultSize, 0, wxDefaultValidator, "ID_RADIOBUTTON12");
    m_wheelPosMode->SetValue(true);
    // Position mode is the only one the handwheel offers.
    m_wheelVelMode->Disable();
    wheel->Add(m_wheelPosMode, 0, wxALL, 2);
    wheel->Add(m_wheelVelMode, 0, wxALL, 2);
    auto* sg = new wxFlexGridSizer(3, 4, 8);
    sg->AddGrowableCol(1);
    auto slider = [&](const wxString& label, int min, int max, const char* name, const wxString& start,
                      const char* labelName, wxStaticText*& value) {
        sg->Add(new wxStaticText(page, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        // The slider starts at its minimum, and the label's start text does not belong to that
        // position. FillJogPage brings both in line with the stored values.
        auto* s = new wxSlider(page, wxID_ANY, min, min, max, wxDefaultPosition, wxSize(150, -1), wxSL_HORIZONTAL,
                               wxDefaultValidator, name);
        sg->Add(s, 1, wxEXPAND);
        value = new wxStaticText(page, wxID_ANY, start, wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT, labelName);
        // A fixed minimum width, measured from a three-digit text plus 4 pixels, leaves room when
        // the handlers write a longer value such as "250 ms" over a short one.
        value->SetMinSize(wxSize(page->GetTextExtent("100 ms").x + 4, -1));
        sg->Add(value, 0, wxALIGN_CENTER_VERTICAL);
        return s;
    };
    // The positions are coarse steps, not the stored units: 1 to 20 stand for 5 to 100 %, and 0 to
    // 25 on the next slider for 0 to 250 ms.
    m_accSlider = slider(_("Reduce Acceleration"), 1, 20, "ID_SLIDER2", _("50 %"), "ID_STATICTEXT144", m_accLabel);
    m_filterSlider = slider(_("Smoothing filter"), 0, 25, "ID_SLIDER1", _("100 ms"), "ID_STATICTEXT146", m_filterLabel);
    wheel->Add(sg, 0, wxEXPAND);
    m_accSlider->Bind(wxEVT_SLIDER, &ConfigDialog::OnAccelSlider, this);
    m_filterSlider->Bind(wxEVT_SLIDER, &ConfigDialog::OnFilterSlider, this);

    auto* wheelOptions = Group(page, _("Handwheel"));
    using M = MachineParams;
    AddCheck(page, wheelOptions, _("Locking wheel, 1 pitch = 4 steps"), nullptr, &M::WheelPitch4Steps, "ID_CHECKBOX37");
    AddCheck(page, wheelOptions, _("Auto activate feed override on program start"), nullptr, &M::WheelFovrOnStart,
             "ID_CHECKBOX38");
    AddCheck(page, wheelOptions, _("Enable button always required"), nullptr, &M::WheelEnaAlways, "ID_CHECKBOX39");
    AddCheck(page, wheelOptions, _("Hide IOs from Diagnosis tab"), nullptr, &M::WheelHideIo, "ID_CHECKBOX49");

    // The handwheel group spans all three rows of the last column, and the hotkeys span two rows,
    // beside both option groups.
    auto* top = new wxGridBagSizer(2, 2);
    top->Add(speeds, wxGBPosition(0, 0), wxDefaultSpan, wxEXPAND | wxALL, 3);
    top->Add(steps, wxGBPosition(0, 1), wxDefaultSpan, wxEXPAND | wxALL, 3);
    top->Add(wheel, wxGBPosition(0, 2), wxGBSpan(3, 1), wxEXPAND | wxALL, 3);
    top->Add(hotkeys, wxGBPosition(1, 0), wxGBSpan(2, 1), wxEXPAND | wxALL, 3);
    top->Add(options, wxGBPosition(1, 1), wxDefaultSpan, wxEXPAND | wxALL, 3);
    top->Add(wheelOptions, wxGBPosition(2, 1), wxDefaultSpan, wxEXPAND | wxALL, 3);
    page->SetSizer(top);
    return page;
}

// The page "Jogspeed" from the stored values.
void ConfigDialog::FillJogPage(const GeneralParams&)
{
    m_includeRapid->SetValue(m_machineParams.JogRapid);
    // The lists read JogRapid from the parameters, not from the check box, so the order after the
    // SetValue above does not matter to them.
    FillJogLists();
    FillHandwheelChoices();
    // Division and floor turn the percentage into a slider position: 52 gives 10, shown as 50 %. A
    // stored 3 gives 0 and is clamped to 1, shown as 5 %.
    m_accSlider->SetValue(std::clamp(int(std::floor(m_machineParams.WheelAccFactor / 5)), 1, 20));
    // The integer division drops the rest, so 95 ms becomes position 9 and is shown as 90 ms.
    // Values above 250 ms stop at 25.
    m_filterSlider->SetValue(std::clamp(m_machineParams.WheelFilterTime / 10, 0, 25));
    // Setting a slider from code sends no event, so the handlers are called by hand to refresh the
    // labels. They ignore the event's content, and an empty one will do.
    wxCommandEvent sliderEvent;
    OnAccelSlider(sliderEvent);
    OnFilterSlider(sliderEvent);
}

// --- jogspeed ---------------------------------------------------------------------------

void ConfigDialog::FillJogLists()
{
    // Clearing also drops the selection, so after each refill "Delete" stays disabled until a row
    // is selected again.
    m_jogSpeedList->Clear();
    m_jogStepList->Clear();
    for (int i = 0; i < 5; ++i) {
        // Free slots are left out, so a row number equals a slot number only while the entries
        // stand together at the front of the array.
        if (m_machineParams.JogSpeed[i] > 0)
            m_jogSpeedList->Append(wxString::Format(_("%s mm/min"), Fmt(m_machineParams.JogSpeed[i])));
        if (m_machineParams.JogStep[i] > 0)
            m_jogStepList->Append(wxString::Format(_("%s mm"), Fmt(m_machineParams.JogStep[i])));
    }
    if (m_machineParams.JogRapid)
        m_jogSpeedList->Append(_("rapid"));
    // This row is always present and stands behind the steps, so it never shifts their row
    // numbers.
    m_jogStepList->Append(_("continous"));
    UpdateJogButtons();
}

void ConfigDialog::UpdateJogButtons()
{
    const int speeds = CountJogEntries(m_machineParams.JogSpeed);
    const int steps = CountJogEntries(m_machineParams.JogStep);
    const int s1 = m_jogSpeedList->GetSelection(), s2 = m_jogStepList->GetSelection();
    m_addSpeed->Enable(speeds < 5);
    // The extra rows "rapid" and "continous" have numbers at or above the count and can't be
    // deleted. With three speeds, rows 0 to 2 enable the button and row 3, "rapid", does not. No
    // selection gives -1 and disables it too.
    m_deleteSpeed->Enable(speeds > 0 && s1 >= 0 && s1 < speeds);
    m_addStep->Enable(steps < 5);
    m_deleteStep->Enable(steps > 0 && s2 >= 0 && s2 < steps);
}

bool ConfigDialog::AddJogValue(bool speed, double value)
{
    // A reference to the array, not a copy: the helper's changes land directly in m_machineParams.
    double(&slots)[5] = speed ? m_machineParams.JogSpeed : m_machineParams.JogStep;
    // When the helper refuses the value, the controls are left alone and the dialog isn't marked
    // as modified by this method.
    if (!InsertJogEntry(slots, value))
        return false;
    FillJogLists();
    FillHandwheelChoices();
    m_modified = true;
    return true;
}

void ConfigDialog::DeleteJogValue(bool speed, int row)
{
    double(&slots)[5] = speed ? m_machineParams.JogSpeed : m_machineParams.JogStep;
    // The row comes straight from the list box, so it may be -1 for no selection or the row of
    // "rapid" or "continous". Neither names a slot, and nothing is changed.
    if (row < 0 || row >= CountJogEntries(slots))
        return;
    DeleteJogEntry(slots, row);
    FillJogLists();
    FillHandwheelChoices();
    // Only speeds feed the hotkeys, so a deleted step needs no coupling. It must follow the
    // refill, as the clamping uses the item count of the choices.
    if (speed)
        CoupleHotkeySpeeds();
    m_modified = true;
}

void ConfigDialog::PackJogLists()
{
    MachineParams& m = m_machineParams;
    // The counts are taken before packing because they also serve as the index of "rapid" when the
    // stored indices are translated.
    const int speeds = CountJogEntries(m.JogSpeed), steps = CountJogEntries(m.JogStep);
    int speedMoved[5], stepMoved[5];
    // Each call fills a table of where the entries went. The indices below are translated with it,
    // as otherwise a hotkey or handwheel setting could pick a different entry than before.
    PackJogEntries(m.JogSpeed, &speedMoved);
    PackJogEntries(m.JogStep, &stepMoved);
    // "rapid" stays behind the speeds: its index is the count, which packing keeps.
    for (int* i : {&m.JogFastLin, &m.JogSlowLin, &m.JogFastRot, &m.JogSlowRot, &m.WheelLinSpeed1,
                   &m.WheelLinSpeed2, &m.WheelRotSpeed1, &m.WheelRotSpeed2})
        *i = MovedJogIndex(*i, speedMoved, speeds);
    // Step indices go through their own table and count; the hotkeys have no step and appear only
    // among the speeds.
    for (int* i : {&m.WheelLinStep1, &m.WheelLinStep2, &m.WheelRotStep1, &m.WheelRotStep2})
        *i = MovedJogIndex(*i, stepMoved, steps);
}

int ConfigDialog::RunTextEntry(wxTextEntryDialog& dialog)
{
    // If the runTextEntry hook is set, it answers in place of the modal dialog. Its result is
    // compared with wxID_OK just like that of ShowModal.
    return runTextEntry ? runTextEntry(dialog) : dialog.ShowModal();
}

void ConfigDialog::OnAddJogSpeed(wxCommandEvent&)
{
    // More than four entries means that all five slots are taken, the same limit at which
    // UpdateJogButtons disables "Add".
    if (CountJogEntries(m_machineParams.JogSpeed) > 4)
        return;
    wxTextEntryDialog dlg(this, _("Enter jog speed in mm/min"), _("Jog Speeds"));
    wxString text;
    double v = 0;
    // The checks run from left to right, so the text is read only after OK and v is tested only
    // after it was parsed. Zero must be refused, since a slot holding zero counts as free.
    if (RunTextEntry(dlg) == wxID_OK && TryParseDouble(text = dlg.GetValue(), &v) && v > 0)
        AddJogValue(true, v);
    // Also after Cancel or a value refused.
    m_modified = true;
}

void ConfigDialog::OnAddJogStep(wxCommandEvent&)
{
    if (CountJogEntries(m_machineParams.JogStep) > 4)
        return;
    wxTextEntryDialog dlg(this, _("Enter jog step in mm"), _("Jog Step Sizes"));
    wxString text;
    double v = 0;
    // As with the speeds, only a number above zero may reach the slots; anything else leaves the
    // list as it was.
    if (RunTextEntry(dlg) == wxID_OK && TryParseDouble(text = dlg.GetValue(), &v) && v > 0)
        AddJogValue(false, v);
    m_modified = true;
}

void ConfigDialog::OnDeleteJogSpeed(wxCommandEvent&) { DeleteJogValue(true, m_jogSpeedList->GetSelection()); }

void ConfigDialog::OnDeleteJogStep(wxCommandEvent&) { DeleteJogValue(false, m_jogStepList->GetSelection()); }

void ConfigDialog::OnIncludeRapid(wxCommandEvent&)
{
    // The parameter must be set first, because both refills decide by JogRapid whether to append
    // "rapid".
    m_machineParams.JogRapid = m_includeRapid->GetValue();
    FillJogLists();
    FillHandwheelChoices();
    // A hotkey set to "rapid" loses its entry when the box is cleared. With three speeds its index
    // 3 is clamped to 2, the last speed. The call also sets m_modified.
    CoupleHotkeySpeeds();
}

void ConfigDialog::OnHotkeySelect(wxCommandEvent& event)
{
    // One handler serves all four choices, and the sender's place in the array tells which setting
    // is meant.
    const auto it = std::find(m_hotkeyChoices.begin(), m_hotkeyChoices.end(), event.GetEventObject());
    if (it == m_hotkeyChoices.end() || (*it)->GetSelection() < 0)
        return;
    const int sel = (*it)->GetSelection();
    MachineParams& m = m_machineParams;
    // Places 2 and 3 are rotary, and even places are fast. Place 3 is therefore the slow rotary
    // speed.
    const bool rotary = it - m_hotkeyChoices.begin() >= 2, fast = (it - m_hotkeyChoices.begin()) % 2 == 0;
    int& fastIndex = rotary ? m.JogFastRot : m.JogFastLin;
    int& slowIndex = rotary ? m.JogSlowRot : m.JogSlowLin;
    // The other of the pair follows, so the fast speed is never below the slow one.
    if (fast) {
        // With slow at 2, choosing fast 1 pulls slow down to 1. This has to happen here, because
        // CoupleHotkeySpeeds settles a conflict by raising fast, which would undo the user's
        // choice.
        fastIndex = sel;
        if (fastIndex < slowIndex)
            slowIndex = sel;
    } else {
        // In the other direction slow 3 with fast 1 raises fast to 3.
        slowIndex = sel;
        if (fastIndex < slowIndex)
            fastIndex = sel;
    }
    CoupleHotkeySpeeds();
}

void ConfigDialog::CoupleHotkeySpeeds()
{
    MachineParams& m = m_machineParams;
    int* pairs[2][2] = {{&m.JogFastLin, &m.JogSlowLin}, {&m.JogFastRot, &m.JogSlowRot}};
    for (int p = 0; p < 2; ++p) {
        int& fast = *pairs[p][0];
        int& slow = *pairs[p][1];
        // Indices are compared, not speeds, so the rule rests on the order of the entries in the
        // list.
        if (fast < slow)
            fast = slow;
        for (int k = 0; k < 2; ++k) {
            wxChoice* choice = m_hotkeyChoices[size_t(2 * p + k)];
            int& index = k == 0 ? fast : slow;
            const int n = int(choice->GetCount());
            // The test for an empty choice keeps std::clamp from getting an upper bound of -1
            // below its lower bound, which is undefined. Both indices of a pair are clamped to the
            // same list, so their order survives.
            index = n > 0 ? std::clamp(index, 0, n - 1) : 0;
            choice->SetSelection(n > 0 ? index : wxNOT_FOUND);
        }
    }
    m_modified = true;
}

void ConfigDialog::OnAccelSlider(wxCommandEvent&)
{
    // The handler only rewrites the label and stores nothing. Position 10 reads "50 %".
    m_accLabel->SetLabel(wxString::Format(_("%d %%"), 5 * m_accSlider->GetValue()));
}

void ConfigDialog::OnFilterSlider(wxCommandEvent&)
{
    m_filterLabel->SetLabel(wxString::Format(_("%d ms"), 10 * m_filterSlider->GetValue()));
}

void ConfigDialog::FillHotkeyChoice(wxChoice* choice, bool rotary, int& index)
{
    choice->Clear();
    const wxString unit = rotary ? _("^0") : _("mm");
    // The entries must be appended in slot order with "rapid" last, because the stored index is
    // simply the position in this list.
    for (double v : m_machineParams.JogSpeed)
        if (v > 0)
            choice->Append(wxString::Format("%s %s/min", Fmt(v), unit));
    if (m_machineParams.JogRapid)
        choice->Append(_("rapid"));
    const int n = int(choice->GetCount());
    // The index is a reference into m_machineParams, so an index out of range is corrected in the
    // parameters and not just on the screen.
    index = n > 0 ? std::clamp(index, 0, n - 1) : 0;
    choice->SetSelection(n > 0 ? index : wxNOT_FOUND);
}

void ConfigDialog::FillWheelCombo(wxComboBox* combo, bool speed, bool rotary, int index, double value)
{
    combo->Clear();
    const wxString unit = rotary ? _("^0") : _("mm");
    const double(&slots)[5] = speed ? m_machineParams.JogSpeed : m_machineParams.JogStep;
    for (double v : slots)
        if (v > 0)
            combo->Append(wxString::Format(speed ? "%s %s/min" : "%s %s", Fmt(v), unit));
    if (speed && m_machineParams.JogRapid)
        combo->Append(_("rapid"));
    // As wide as its longest entry and the drop-down button.
    int widest = 0;
    for (const wxString& item : combo->GetStrings())
        widest = std::max(widest, combo->GetTextExtent(item).GetWidth());
    // The size for a text of width 0 is what the control needs for its borders and button, so
    // adding the widest entry gives the full width.
    const int wanted = widest + combo->GetSizeFromTextSize(0).GetWidth();
    // The width only grows. Shorter entries later keep the old minimum, and the parent is laid out
    // again only when it changed.
    if (wanted > combo->GetMinSize().GetWidth()) {
        combo->SetMinSize(wxSize(wanted, -1));
        combo->GetParent()->Layout();
    }
    // An index outside the list means that a free value is in use, and its number is shown as text
    // instead. Unlike a hotkey index, it is passed by value and so never corrected here.
    if (index >= 0 && index < int(combo->GetCount()))
        combo->SetSelection(index);
    else
        combo->ChangeValue(Fmt(value));
}

void ConfigDialog::FillHandwheelChoices()
{
    MachineParams& m = m_machineParams;
    // Pointers are needed because FillHotkeyChoice writes the clamped index back. The order
    // matches m_hotkeyChoices.
    int* hot[4] = {&m.JogFastLin, &m.JogSlowLin, &m.JogFastRot, &m.JogSlowRot};
    for (int i = 0; i < 4; ++i)
        FillHotkeyChoice(m_hotkeyChoices[i], i >= 2, *hot[i]);
    const std::pair<int, double> wheel[8] = {
        {m.WheelLinSpeed1, m.WheelLinSpeed1v}, {m.WheelLinSpeed2, m.WheelLinSpeed2v},
        {m.WheelRotSpeed1, m.WheelRotSpeed1v}, {m.WheelRotSpeed2, m.WheelRotSpeed2v},
        {m.WheelLinStep1, m.WheelLinStep1v},   {m.WheelLinStep2, m.WheelLinStep2v},
        {m.WheelRotStep1, m.WheelRotStep1v},   {m.WheelRotStep2, m.WheelRotStep2v}};
    // The position alone decides the kind of entry: below 4 is a speed, and a remainder of 2 or 3
    // is rotary. Position 6 is thus a rotary step, WheelRotStep1.
    for (int i = 0; i < 8; ++i)
        FillWheelCombo(m_wheelCombos[i], i < 4, (i % 4) >= 2, wheel[i].first, wheel[i].second);
}
