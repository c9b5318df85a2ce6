// The main window: the calibration and set-up commands of the
// "Configuration" and "Support" menus (log output filter, axis compensation
// matrix, PWM output calibration), each in the common frame of the settings
// commands (RunSettingsCommand).
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "driver/src/quorvdriver.h"
#include "gui/state/guiparameters.h"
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

namespace {
constexpr int RightCalibPwm = 10021100;
constexpr int RightAxisCompensation = 10021200;
constexpr int RightLogfileOptions = 10040300;
} // namespace

void Quorvane2Frame::OnMenuCalibPwm(wxCommandEvent&)
{
    RunSettingsCommand({"UserAction: MenuCalibPwm", RightCalibPwm}, [this] {
        CalibPwmDialog dialog(this, wxID_ANY);
        // The speed the dialog shows is the one the spindle runs at (the
        // override is set only with the right to change it).
        SetSpindleOverride(100.0);
        const bool saved = dialog.ShowModal() == wxID_OK;
        if (saved && !dialog.SaveCalibration())
            WriteParameterFile(ParameterTableFile); // names the file that could not be written
        // Spindle off, PWM at 0 %, bias back, whatever way the dialog ended.
        dialog.Finish(saved);
    });
}

void Quorvane2Frame::PassLogFilterToDriver(int mask, int level)
{
    if (Log_Client* client = GetQuorvDriver().GetLog()) {
        client->SetCategoryMask(mask);
        client->SetMaxLevel(level);
    }
}

void Quorvane2Frame::ApplyLogFilter(int mask, int level)
{
    // No priority chosen keeps the level in force (an unset level would let
    // every message through).
    if (level < 0)
        level = guiParameters.LogLevel;
    SetLogCategoryMask(mask);
    SetLogLevel(level);
    PassLogFilterToDriver(mask, level);
    guiParameters.LogMask = mask;
    guiParameters.LogLevel = level;
    guiParameters.WriteEntries(GuiSettingsFile);
    WriteParameterFile(GuiSettingsFile);
}

void Quorvane2Frame::OnMenuLogfileOptions(wxCommandEvent&)
{
    RunSettingsCommand({"UserAction: LogfileOptions", RightLogfileOptions}, [this] {
        LogDialog dialog(this, wxID_ANY);
        dialog.SetCategoryMask(guiParameters.LogMask);
        dialog.SetPriority(guiParameters.LogLevel);
        if (dialog.ShowModal() == wxID_OK)
            ApplyLogFilter(dialog.GetCategoryMask(), dialog.GetPriority());
    });
}

void Quorvane2Frame::OnAxisCompensation(wxCommandEvent&)
{
    RunSettingsCommand({"UserAction: AxisCompensation", RightAxisCompensation}, [this] {
        MatrixDialog dialog(this, wxID_ANY);
        Transformation& compensation = GetMachineParams().AxisCompensation;
        dialog.SetMatrix(compensation.GetMatrix());
        if (dialog.ShowModal() == wxID_OK) {
            try {
                // Takes effect at once: the real machine sends every position
                // through this transformation.
                compensation.SetMatrix(dialog.GetMatrix());
                GetMachineParams().WriteAxes(ParameterTableFile);
                WriteParameterFile(ParameterTableFile);
            } catch (const Error_t&) {
                ShowMessageBox(_("The matrix cannot be used: it has no inverse."), _("Axis Compensation Matrix"),
                               wxOK | wxICON_ERROR);
            }
        }
    });
}
