// The main window's set-up commands in demo mode, through the menu handlers:
// the log output filter applied to the log, the driver's log client and
// "GuiSettings.txt"; the axis compensation matrix stored into the machine's
// transformation and "ParameterTable.txt"; Cancel leaving both as they were.
#include "config/configfiles.h"
#include "config/logging.h"
#include "config/parafile.h"
#include "driver/src/quorvdriver.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/state/guiparameters.h"
#include "gui/settings/calibpwmdialog.h"
#include "gui/settings/logdialog.h"
#include "gui/settings/matrixdialog.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"
#include "tests/common/screenshot.h"
#include "tests/gui/machine/guitest.h"
#include "tests/gui/mainframe/demoframe.h"

#include <gtest/gtest.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

using gtest_machine::ModalScript;

namespace {

template <class Dialog>
Dialog* OpenDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<Dialog*>(w); d && d->IsModal())
            return d;
    return nullptr;
}

class CalibFrame : public qvtest::DemoFrameTest<Quorvane2Frame> {
protected:
    void AfterFrame() override
    {
        savedGui = guiParameters;
        savedMatrix = GetMachineParams().AxisCompensation.GetMatrix();
    }
    void AfterClose() override
    {
        guiParameters.LogLevel = savedGui.LogLevel;
        guiParameters.LogMask = savedGui.LogMask;
        SetLogLevel(savedGui.LogLevel);
        SetLogCategoryMask(savedGui.LogMask);
        GetMachineParams().AxisCompensation.SetMatrix(savedMatrix);
    }
    void Menu(const wxString& menu, const wxString& entry)
    {
        const int id = frame->GetMenuBar()->FindMenuItem(menu, entry);
        ASSERT_NE(id, wxNOT_FOUND) << entry;
        EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(id)) << entry;
        wxCommandEvent ev(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(ev);
    }
    static wxString Stored(ParaFile& file, const char* key)
    {
        ParaFile disk(ParaFile::FindReplace);
        EXPECT_TRUE(disk.Open(file.GetName()));
        wxString v;
        disk.GetEntry(key, v);
        return v;
    }
    GuiParameters savedGui;
    Matrix3 savedMatrix;
};

// The stored filter (read with the GUI settings at the start) reaches the
// driver's log client as soon as the window is built: no confirmation of
// the log options is needed after a restart.
class StoredLogFilterFrame : public CalibFrame {
protected:
    void BeforeFrame() override
    {
        before = guiParameters;
        if (Log_Client* client = GetQuorvDriver().GetLog()) {
            clientMask = client->GetCategoryMask();
            clientLevel = client->GetMaxLevel();
            // What the driver's constructor sets.
            client->SetCategoryMask(512);
            client->SetMaxLevel(15);
        }
        guiParameters.LogMask = 0x2800;
        guiParameters.LogLevel = 5;
    }
    void AfterClose() override
    {
        guiParameters.LogMask = before.LogMask;
        guiParameters.LogLevel = before.LogLevel;
        Quorvane2Frame::PassLogFilterToDriver(clientMask, clientLevel);
    }
    GuiParameters before;
    int clientMask = 512, clientLevel = 15;
};

TEST_F(StoredLogFilterFrame, TheStoredFilterHoldsForTheDriverLogFromTheStart)
{
    Log_Client* client = GetQuorvDriver().GetLog();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->GetCategoryMask(), 0x2800);
    EXPECT_EQ(client->GetMaxLevel(), 5);
}

TEST_F(CalibFrame, LogfileSettingsApplyTheFilterEverywhereAndCancelChangesNothing)
{
    guiParameters.LogLevel = 3;
    guiParameters.LogMask = 0x10;
    {
        // Cancel: nothing taken.
        ModalScript script({[&] {
            LogDialog* d = OpenDialog<LogDialog>();
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->GetCategoryMask(), 0x10);
            EXPECT_EQ(d->GetPriority(), 3);
            d->SetCategoryMask(0x3FF0);
            d->EndModal(wxID_CANCEL);
        }});
        Menu(_("Support"), _("Logfile settings..."));
    }
    EXPECT_EQ(guiParameters.LogMask, 0x10);
    EXPECT_EQ(guiParameters.LogLevel, 3);

    // OK with no priority chosen keeps the level; the mask is taken.
    {
        ModalScript script({[&] {
            LogDialog* d = OpenDialog<LogDialog>();
            ASSERT_NE(d, nullptr);
            d->SetCategoryMask(0x800 | 0x2000 | 0x7);
            d->SetPriority(9);
            qvtest::SaveScreenshot(d, "log_dialog");
            d->EndModal(wxID_OK);
        }});
        Menu(_("Support"), _("Logfile settings..."));
    }
    EXPECT_EQ(guiParameters.LogMask, 0x2800);
    EXPECT_EQ(guiParameters.LogLevel, 3) << "an unset priority never lets everything through";
    EXPECT_EQ(Stored(GuiSettingsFile, "LogMask"), "10240");
    EXPECT_EQ(Stored(GuiSettingsFile, "LogLevel"), "3");
    if (Log_Client* client = GetQuorvDriver().GetLog()) {
        EXPECT_EQ(client->GetCategoryMask(), 0x2800);
        EXPECT_EQ(client->GetMaxLevel(), 3);
    }

    {
        ModalScript script({[&] {
            LogDialog* d = OpenDialog<LogDialog>();
            ASSERT_NE(d, nullptr);
            d->SetPriority(6);
            d->EndModal(wxID_OK);
        }});
        Menu(_("Support"), _("Logfile settings..."));
    }
    EXPECT_EQ(guiParameters.LogLevel, 6);
    EXPECT_EQ(Stored(GuiSettingsFile, "LogLevel"), "6");
    ASSERT_NE(GetQuorvDriver().GetLog(), nullptr) << "the driver keeps a log client";
    EXPECT_EQ(GetQuorvDriver().GetLog()->GetMaxLevel(), 6);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}

TEST_F(CalibFrame, AxisCompensationStoresTheMatrixAndCancelLeavesIt)
{
    GetMachineParams().AxisCompensation.ClearAll();
    {
        ModalScript script({[&] {
            MatrixDialog* d = OpenDialog<MatrixDialog>();
            ASSERT_NE(d, nullptr);
            for (int ix = 0; ix < 9; ++ix)
                EXPECT_EQ(d->GetField(ix)->GetValue(), ix % 4 == 0 ? "1.0" : "0.0") << ix;
            d->GetField(1)->ChangeValue("0.002");
            d->EndModal(wxID_CANCEL);
        }});
        Menu(_("Configuration"), _("Axis Compensation"));
    }
    EXPECT_FALSE(GetMachineParams().AxisCompensation.HasElements());
    EXPECT_TRUE(Stored(ParameterTableFile, "G53TransOpType_00").empty());

    {
        ModalScript script({[&] {
            MatrixDialog* d = OpenDialog<MatrixDialog>();
            ASSERT_NE(d, nullptr);
            d->GetField(1)->ChangeValue("0.002");
            d->GetField(4)->ChangeValue("1.0005");
            qvtest::SaveScreenshot(d, "matrix_dialog");
            d->EndModal(wxID_OK);
        }});
        Menu(_("Configuration"), _("Axis Compensation"));
    }
    const Matrix3 m = GetMachineParams().AxisCompensation.GetMatrix();
    EXPECT_DOUBLE_EQ(m.row[0][1], 0.002);
    EXPECT_DOUBLE_EQ(m.row[1][1], 1.0005);
    EXPECT_EQ(Stored(ParameterTableFile, "G53TransOpType_00"), "3");
    EXPECT_EQ(Stored(ParameterTableFile, "G53TransOpMatrix_01"), "0.002");
    EXPECT_EQ(Stored(ParameterTableFile, "G53TransOpMatrix_04"), "1.0005");
    EXPECT_EQ(Stored(ParameterTableFile, "G53TransOpMatrix_08"), "1.0");
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}

TEST_F(CalibFrame, PwmCalibrationSavesTheLineAndLeavesTheSpindleOff)
{
    const GeneralParams saved = GetGeneralParams();
    GetGeneralParams().MaxS = 18000;
    {
        ModalScript script({[&] {
            CalibPwmDialog* d = OpenDialog<CalibPwmDialog>();
            ASSERT_NE(d, nullptr);
            d->GetCoarse()->SetValue(500);
            wxCommandEvent slide(wxEVT_SLIDER, d->GetCoarse()->GetId());
            d->OnCoarseSlider(slide);
            EXPECT_EQ(d->GetField("ID_TEXTCTRL7")->GetValue(), "9000.0");
            d->GetField("ID_TEXTCTRL6")->ChangeValue("12");
            qvtest::SaveScreenshot(d, "calib_pwm_frame");
            d->EndModal(wxID_OK);
        }});
        Menu(_("Configuration"), _("PWM output"));
    }
    EXPECT_EQ(GetGeneralParams().MaxPwmVolt, 12);
    EXPECT_EQ(Stored(ParameterTableFile, "MaxPwmVolt"), "12.0");
    EXPECT_EQ(Stored(ParameterTableFile, "MaxS"), "18000.0");
    EXPECT_FALSE(RealState().TestModeBit(0));
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    GetGeneralParams() = saved;
}

} // namespace
