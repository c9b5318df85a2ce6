// The configuration dialog's apply step: the edited values checked and
// stored, the files written.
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

// --- apply ------------------------------------------------------------------------------------

bool ConfigDialog::WriteFile(ParaFile& file, const wxString& name)
{
    if (file.Write())
        return true;
    // Only the first failure is kept. If both the mapping and the parameter table fail, the
    // message at the end of ApplyChanges names MappingTable.txt alone.
    if (m_failedFile.empty())
        m_failedFile = name;
    return false;
}

// Reads the controls into two places: general parameters go straight into the live object, machine
// parameters into the working copy m_machineParams, which goes live only at the commit further
// down. A failed write therefore rolls nothing back in memory; it is reported and makes the result
// false.
bool ConfigDialog::ApplyChanges()
{
    GeneralParams& gp = GetGeneralParams();
    MachineParams& mp = m_machineParams;
    // The result is derived from this name, so one left by an earlier apply would make this one
    // fail too.
    m_failedFile.clear();

    // The controls bound to a key.
    for (const NumberField& f : m_numbers) {
        // A field with a null general pointer is stored through its machine pointer, so each entry
        // needs at least one of the two. The check boxes and choices below follow the same rule.
        const double v = ReadRangedValue(f.ctrl->GetValue(), f.range);
        if (f.general)
            gp.*f.general = v;
        else
            mp.*f.machine = v;
    }
    for (const BoolField& f : m_bools)
        (f.general ? gp.*f.general : mp.*f.machine) = f.ctrl->GetValue();
    for (const ChoiceField& f : m_choices) {
        // wxNOT_FOUND is -1: a list without a selection leaves the stored value alone.
        const int sel = f.ctrl->GetSelection();
        if (sel < 0)
            continue;
        (f.general ? gp.*f.general : mp.*f.machine) = sel;
    }

    // General and assign axes.
    if (m_language->GetSelection() >= 0)
        gp.Language = m_language->GetStringSelection();
    // Here a missing selection becomes entry 0, unlike in the loop above, where the old value
    // stays.
    gp.MachineType = std::max(0, m_machineTypeChoice->GetSelection());
    gp.MachineDescr = m_comment->GetValue();
    // Entry 0 and no selection (-1) both give false.
    gp.DisplayInch = m_displayUnits->GetSelection() > 0;
    gp.WatchFileDir = NormalizeWatchPath(m_watchPath->GetValue());
    mp.BacklashEna = std::max(0, m_backlashChoice->GetSelection());
    mp.AxisSetIndex = std::max(0, m_axisSetChoice->GetSelection());
    mp.GantryConfig = std::max(0, m_gantryChoice->GetSelection());
    mp.GantryHomeMode = m_gantryHomeChoice->GetSelection() > 0;
    gp.TreatWasZ = m_treatWChoice->GetSelection() > 0;

    // Comes before the acceleration limit, which depends on the edited axes, and before the commit
    // of the working copy.
    StoreAxisPage();

    // Extras.
    // Never above what an emergency stop of the edited X, Y and Z brakes.
    gp.CvAccLimited = m_cvAccelCheck->GetValue();
    // A typed 5000 with an edited stop acceleration of 3000 is stored as 3000.
    gp.CvAcceler = std::min(ReadRangedValue(m_cvAccel->GetValue(), {1, 100000}), EditedXyzStopAccel());

    // Jogspeed.
    mp.JogRapid = m_includeRapid->GetValue();
    // The order has to match m_hotkeyChoices, as the two are paired by index alone.
    int* hot[4] = {&mp.JogFastLin, &mp.JogSlowLin, &mp.JogFastRot, &mp.JogSlowRot};
    for (int i = 0; i < 4; ++i)
        if (m_hotkeyChoices[i]->GetSelection() >= 0)
            *hot[i] = m_hotkeyChoices[i]->GetSelection();
    // Each pair holds a list index and a value for one combo box, in the order of m_wheelCombos.
    const std::pair<int*, double*> wheel[8] = {
        {&mp.WheelLinSpeed1, &mp.WheelLinSpeed1v}, {&mp.WheelLinSpeed2, &mp.WheelLinSpeed2v},
        {&mp.WheelRotSpeed1, &mp.WheelRotSpeed1v}, {&mp.WheelRotSpeed2, &mp.WheelRotSpeed2v},
        {&mp.WheelLinStep1, &mp.WheelLinStep1v},   {&mp.WheelLinStep2, &mp.WheelLinStep2v},
        {&mp.WheelRotStep1, &mp.WheelRotStep1v},   {&mp.WheelRotStep2, &mp.WheelRotStep2v}};
    for (int i = 0; i < 8; ++i) {
        wxComboBox* c = m_wheelCombos[i];
        // A typed text that matches a list entry counts as that entry.
        int sel = c->GetSelection();
        // FindString returns wxNOT_FOUND for free text, so a negative index reaches ReadComboText
        // together with the text itself.
        if (sel < 0)
            sel = c->FindString(c->GetValue());
        ReadComboText(sel, c->GetValue(), wheel[i].first, wheel[i].second);
    }
    mp.WheelVelMode = m_wheelVelMode->GetValue();
    // The sliders count in steps: position 10 is stored as a factor of 50.0 here and as a filter
    // time of 100 below.
    mp.WheelAccFactor = m_accSlider->GetValue() * 5.0;
    mp.WheelFilterTime = m_filterSlider->GetValue() * 10;

    // Special.
    for (int i = 0; i < 3; ++i)
        mp.DrumPos[i] = ReadRangedValue(m_drumPos[i]->GetValue(), {-9999.999, 9999.999});
    // X is asked first; with neither button set the axis is -1.
    mp.DrumAxis = m_drumX->GetValue() ? 1 : m_drumY->GetValue() ? 0 : -1;
    gp.TangentialMode = m_tangentialMode->GetSelection() > 0;

    // Safety.
    gp.HomeAfterStop = HomeAfterStopValue(m_homeAfterStop->GetValue(), m_homeStopAlways->GetValue());
    // Index of the first button that is set, or -1 for none. The stored value is handed to
    // RadioGroupValue beside it.
    auto selected = [](const auto& buttons, int count) {
        for (int i = 0; i < count; ++i)
            if (buttons[i]->GetValue())
                return i;
        return -1;
    };
    gp.WarnHomeMode = RadioGroupValue(selected(m_warnHome, 3), gp.WarnHomeMode);
    gp.SafetyDoorMode = RadioGroupValue(selected(m_doorMode, 4), gp.SafetyDoorMode);
    gp.RedundantCircuit = RadioGroupValue(selected(m_circuit, 2), gp.RedundantCircuit);

    // Variables and keep-out area.
    gp.AtcHasKeepout = m_keepoutActive->GetValue();
    // Fields and boxes alternate lower and upper limit per axis: axis 1 uses entries 2 and 3.
    bool lowerTicked[3], upperTicked[3];
    for (int a = 0; a < 3; ++a) {
        gp.AtcKeepoutMin[a] = ParseDouble(m_keepoutField[2 * a]->GetValue());
        gp.AtcKeepoutMax[a] = ParseDouble(m_keepoutField[2 * a + 1]->GetValue());
        lowerTicked[a] = m_keepoutBox[2 * a]->GetValue();
        upperTicked[a] = m_keepoutBox[2 * a + 1]->GetValue();
    }
    gp.AtcKeepoutMask = KeepoutMaskOf(lowerTicked, upperTicked);
    gp.StartupOnEsRel = m_startupMode[1]->GetValue();
    if (m_selectedVariableRow >= 0) {
        // The row counts from the first listed variable: row 5 in a list starting at 200 is
        // variable 205. This takes in a value still standing in the edit field, and text that
        // cannot be read changes nothing.
        double v = m_variables[m_firstListedVariable + m_selectedVariableRow];
        if (ReadVariableText(m_variableValue->GetValue(), &v))
            m_variables[m_firstListedVariable + m_selectedVariableRow] = v;
    }
    // Every variable: edits made while another range was shown count too.
    if (MachineState* state = GetCurrentState())
        for (int n = 100; n < 1000; ++n)
            if (state->GetVar(n) != m_variables[n])
                state->SetVar(n, m_variables[n]);
    s_showAllVariables = m_showAll->GetValue();

    // Maintenance.
    for (const Interval& i : m_intervals)
        gp.*i.key = IntervalValue(i.box->GetValue(), i.field->GetValue(), i.range);
    // An unticked box stores an empty name, whatever the field still shows.
    gp.MaintPdfName = m_pdfBox->GetValue() ? m_pdfName->GetValue() : wxString();

    // Commit; the assignment after the parameters, whose display flags it takes.
    GetMachineParams() = m_machineParams;
    // Rebuilds m_axisConfig from the name rows, so the warning, the live copy and the saved table
    // below all use the same assignment.
    StoreAxisAssignment();
    ReportChannelsWithoutAxis();
    GetAxisConfig() = m_axisConfig;
    m_axisConfig.Save(ParameterTableFile);
    GetMachineParams().WriteAxes(ParameterTableFile);
    // "DemoMode" keeps what the file holds: a demo run forced by a missing
    // controller is no choice of the user.
    int storedDemoMode = 0;
    // Has to be read before gp.Write, which may replace the entry.
    const bool hadDemoMode = ParameterTableFile.ReadInt("DemoMode", &storedDemoMode);
    gp.Write(ParameterTableFile, true);
    // Puts the old entry back, or removes the key if the file had none, so the table ends up as it
    // was in this respect.
    if (hadDemoMode)
        ParameterTableFile.WriteInt("DemoMode", storedDemoMode);
    else
        ParameterTableFile.RemoveEntry("DemoMode");
    if (m_overrideCode->IsEnabled()) {
        // Only the hash goes into the file; the typed code is forgotten.
        const bool remove = m_overrideClear->GetValue();
        const wxString code = remove ? wxString() : m_overrideCode->GetValue();
        // Ticking the clear box wins over typed text and stores an empty code. Otherwise the code
        // must be non-empty and equal to its repetition; if not, the stored one stays.
        const bool store = remove || (!code.empty() && code == m_overrideRepeat->GetValue());
        if (store && !EstopOverride::StoreCode(ParameterTableFile, code) && m_failedFile.empty())
            m_failedFile = "ParameterTable.txt";
        // ChangeValue sends no text event, unlike SetValue, so emptying the fields does not look
        // like an edit by the user.
        m_overrideCode->ChangeValue(wxString());
        m_overrideRepeat->ChangeValue(wxString());
    }
    // The mapping file holds the live I/O mapping.  With modules its write
    // stores the controller address, and with it the finished parameter
    // file; otherwise (or when that failed) the parameter file is written here.
    m_applied = true;
    // A file that cannot be written is named once, in the message below.
    const QuietVariableWriteReports quiet;
    // Emptied first, so that entries of assignments that no longer exist do not survive in the
    // file.
    MappingTableFile.Clear();
    GetIoMapping().WriteToFile(MappingTableFile, true);
    WriteFile(MappingTableFile, "MappingTable.txt");
    if (ParameterTableFile.IsDirty())
        WriteFile(ParameterTableFile, "ParameterTable.txt");
    // The state saves its changed variables before the variable table is tested, so anything left
    // unwritten by that is caught below.
    if (MachineState* state = GetCurrentState())
        state->SaveChangedVars();
    if (VariableTableFile.IsDirty())
        WriteFile(VariableTableFile, "VariableTable.txt");

    if (m_languageChanged)
        Message(_("The language has been changed. However, text in\nopen windows won't be updated until the "
                  "next\nrestart of the software."),
                _("Language selection"), wxOK | wxCENTRE);
    const bool ok = m_failedFile.empty();
    if (ok) {
        Message(_("After changing the machine parameters it's strongly\nrecommended to make a Backup of the "
                  "settings.\nPlease go to Menu -> File -> Export settings...)\nIf you have problems, please read "
                  "the manual.\n(see Menu - Help - User manual or Online help)"),
                _("Important"), wxOK | wxCENTRE, 5);
        // The 5 is the flag passed with the reminder above. As long as no full export has been
        // done, a set flag is taken back.
        if (!FullParameterExportDone && guiParameters.GetDontAnoyFlag(5))
            guiParameters.SetDontAnoyFlag(5, false);
    } else {
        Message(wxString::Format(_("The configuration could not be saved to \"%s\"."), m_failedFile),
                _("Save Configuration"), wxOK | wxICON_ERROR);
    }
    m_modified = false;
    return ok;
}
