// The main window: the calibration and set-up commands of the
// "Configuration" and "Support" menus (log output filter, axis compensation
// matrix, PWM output calibration).  Each logs its action, refuses while the machine runs, suspends
// operator input around its dialog and resumes it on every path.
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "driver/src/quorvdriver.h"
#include "gui/panels/guiparameters.h"
#include "gui/settings/calibpwmdialog.h"
#include "gui/settings/logdialog.h"
#include "gui/settings/matrixdialog.h"
#include "machine/machineparams.h"
#include "config/errors.h"

void Quorvane2Frame::BindCalibrationEvents()
{
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuLogfileOptions, this, ID_MENU_LOGFILE_OPTIONS);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnAxisCompensation, this, ID_MENU_AXIS_COMPENSATION);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuCalibPwm, this, ID_MENU_CALIB_PWM);
}

void Quorvane2Frame::OnMenuCalibPwm(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: MenuCalibPwm");
    if (IsMachineRunning())
        return;
    SuspendInput();
    {
        CalibPwmDialog dialog(this, wxID_ANY);
        // The speed the dialog shows is the one the spindle runs at (the
        // override is set only with the right to change it).
        SetSpindleOverride(100.0);
        const bool saved = dialog.ShowModal() == wxID_OK;
        if (saved && !dialog.SaveCalibration())
            ShowMessageBox(wxString::Format(_("The file %s could not be written."), ParameterTableFile.GetName()),
                           _("Error"), wxOK | wxICON_ERROR);
        // Spindle off, PWM at 0 %, bias back, whatever way the dialog ended.
        dialog.Finish(saved);
    }
    ResumeInput();
}

void Quorvane2Frame::ApplyLogFilter(int mask, int level)
{
    // No priority chosen keeps the level in force (an unset level would let
    // every message through).
    if (level < 0)
        level = guiParameters.LogLevel;
    SetLogCategoryMask(mask);
    SetLogLevel(level);
    if (Log_Client* client = GetQuorvDriver().GetLog()) {
        client->SetCategoryMask(mask);
        client->SetMaxLevel(level);
    }
    guiParameters.LogMask = mask;
    guiParameters.LogLevel = level;
    if (!guiParameters.Write(GuiSettingsFile))
        ShowMessageBox(wxString::Format(_("The file %s could not be written."), GuiSettingsFile.GetName()),
                       _("Error"), wxOK | wxICON_ERROR);
}

void Quorvane2Frame::OnMenuLogfileOptions(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: LogfileOptions");
    if (IsMachineRunning())
        return;
    SuspendInput();
    {
        LogDialog dialog(this, wxID_ANY);
        dialog.SetCategoryMask(guiParameters.LogMask);
        dialog.SetPriority(guiParameters.LogLevel);
        if (dialog.ShowModal() == wxID_OK)
            ApplyLogFilter(dialog.GetCategoryMask(), dialog.GetPriority());
    }
    ResumeInput();
}

void Quorvane2Frame::OnAxisCompensation(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: AxisCompensation");
    if (IsMachineRunning())
        return;
    SuspendInput();
    {
        MatrixDialog dialog(this, wxID_ANY);
        Transformation& compensation = GetMachineParams().AxisCompensation;
        dialog.SetMatrix(compensation.GetMatrix());
        if (dialog.ShowModal() == wxID_OK) {
            try {
                // Takes effect at once: the real machine sends every position
                // through this transformation.
                compensation.SetMatrix(dialog.GetMatrix());
                GetMachineParams().WriteAxes(ParameterTableFile);
                if (!ParameterTableFile.Write())
                    ShowMessageBox(wxString::Format(_("The file %s could not be written."),
                                                    ParameterTableFile.GetName()),
                                   _("Error"), wxOK | wxICON_ERROR);
            } catch (const Error_t&) {
                ShowMessageBox(_("The matrix cannot be used: it has no inverse."), _("Axis Compensation Matrix"),
                               wxOK | wxICON_ERROR);
            }
        }
    }
    ResumeInput();
}
