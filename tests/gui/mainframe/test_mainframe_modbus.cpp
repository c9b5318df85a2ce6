// "Modbus..." of the main window in demo mode, through the menu handler:
// open to every user, refused while the machine runs; OK takes the dialog's settings and writes
// "ModbusTable.txt", which the export then carries; Cancel reads the table
// from the file again and writes nothing; a file that cannot be written is
// named.
#include "config/configfiles.h"
#include "config/parafile.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/state/guiparameters.h"
#include "gui/settings/modbusdialog.h"
#include "gui/settings/registerdialog.h"
#include "users/usermanagement.h"
#include "io/modbus.h"
#include "machine/paraexport.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/machine/guitest.h"
#include "tests/gui/mainframe/demoframe.h"
#include "tests/gui/mainframe/runloop.h"
#include "motion/backend.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <filesystem>

using gtest_machine::ModalScript;

namespace {

namespace fs = std::filesystem;

ModbusDialog* OpenModbusDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<ModbusDialog*>(w); d && d->IsModal())
            return d;
    return nullptr;
}

class ModbusFrame : public qvtest::DemoFrameTest<Quorvane2Frame> {
protected:
    void BeforeFrame() override
    {
        Modbus& mb = GetModbus();
        mb.Clear();
        mb.SetBaudrate(19200);
        mb.SetTimeout(100);
        mb.SetDisplayHex(true);
        mb.AddRegister(3, "io box", 0x10, "status", 500, false, false);
        {
            // the table's lock before the file's, as the program takes them
            auto tableLock = mb.Lock();
            auto lock = ModbusTableFile.Lock();
            ModbusTableFile.Clear();
            mb.Save(ModbusTableFile);
        }
        ASSERT_TRUE(ModbusTableFile.Write());
    }
    void AfterClose() override
    {
        Modbus& mb = GetModbus();
        mb.Clear();
        mb.SetBaudrate(9600);
        mb.SetTimeout(100);
        mb.SetDisplayHex(true);
    }
    void Menu()
    {
        wxMenuBar* bar = frame->GetMenuBar();
        const int id = bar->FindMenuItem(_("Configuration"), _("Modbus..."));
        ASSERT_EQ(id, Quorvane2Frame::ID_MENU_MODBUS);
        ASSERT_TRUE(bar->IsEnabled(id));
        wxCommandEvent ev(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(ev);
    }
    // In the open dialog: a write register 0x20 of device 3 added, 38400
    // chosen, the time-out 300, decimal display; then `end`.
    static void EditAndEnd(int end)
    {
        ModbusDialog* d = OpenModbusDialog();
        ASSERT_NE(d, nullptr);
        d->runRegisterDialog = [](RegisterDialog& r) {
            r.SetRegister({3, "io box", 0x20, "command", 0, 1, 0});
            return int(wxID_OK);
        };
        wxCommandEvent add(wxEVT_BUTTON);
        d->OnAddRegister(add);
        d->GetRateChoice()->SetStringSelection("38400");
        d->GetTimeoutField()->ChangeValue("300");
        d->GetHexBox()->SetValue(false);
        wxCommandEvent hex(wxEVT_CHECKBOX);
        d->OnHexClicked(hex);
        if (end == wxID_OK)
            qvtest::SaveScreenshot(d, "modbus_dialog_frame");
        d->EndModal(end);
    }
    static wxString OnDisk(const char* key)
    {
        ParaFile disk(ParaFile::FindReplace);
        EXPECT_TRUE(disk.Open(ModbusTableFile.GetName()));
        wxString v;
        disk.GetEntry(key, v);
        return v;
    }
};

} // namespace

TEST_F(ModbusFrame, EveryUserMayOpenIt)
{
    GetUserManagement()->Logout();
    frame->UpdateAccessRights();
    bool opened = false;
    {
        ModalScript script({[&] {
            opened = OpenModbusDialog() != nullptr;
            EXPECT_EQ(frame->GetInputSuspendCount(), 1);
            if (ModbusDialog* d = OpenModbusDialog())
                d->EndModal(wxID_CANCEL);
        }});
        Menu();
    }
    EXPECT_TRUE(opened);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}

TEST_F(ModbusFrame, OkWritesTheTableAndTheExportCarriesIt)
{
    {
        ModalScript script({[] { EditAndEnd(wxID_OK); }});
        Menu();
    }
    // The running table has the new values.
    Modbus& mb = GetModbus();
    EXPECT_EQ(mb.GetBaudrate(), 38400);
    EXPECT_EQ(mb.GetTimeout(), 300);
    EXPECT_FALSE(mb.GetDisplayHex());
    ASSERT_NE(mb.FindRegister(MakeModbusKey(3, 0x20, true)), nullptr);
    // So does the file.
    EXPECT_EQ(OnDisk("Baudrate"), "38400");
    EXPECT_EQ(OnDisk("Timeout"), "300");
    EXPECT_EQ(OnDisk("DisplayHex"), "0");
    EXPECT_EQ(OnDisk("NumRegisters"), "2");
    EXPECT_EQ(OnDisk("RegName_01"), "command");
    {
        // Read back as the program's start reads it.
        ParaFile disk(ParaFile::FindReplace);
        ASSERT_TRUE(disk.Open(ModbusTableFile.GetName()));
        Modbus fresh;
        fresh.Load(disk);
        EXPECT_EQ(fresh.GetBaudrate(), 38400);
        EXPECT_EQ(fresh.GetTimeout(), 300);
        EXPECT_FALSE(fresh.GetDisplayHex());
        ASSERT_NE(fresh.FindRegister(MakeModbusKey(3, 0x20, true)), nullptr);
        EXPECT_EQ(fresh.FindDevice(3)->GetRegisterCount(), 2);
    }
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    EXPECT_TRUE(qvtest::g_boxes.empty());

    // The export after OK holds the new values, and its import brings them
    // back into a table that lost them.
    const fs::path exported = tmp / "settings.txt";
    ASSERT_TRUE(ExportParameters(wxString::FromUTF8(exported.string()), PARA_MODBUS));
    const std::string text = qvtest::ReadFile(exported);
    EXPECT_NE(text.find("Baudrate=38400"), std::string::npos);
    EXPECT_NE(text.find("RegName_01=command"), std::string::npos);
    mb.Clear();
    mb.SetBaudrate(9600);
    int imported = 0;
    ASSERT_TRUE(ImportParameterFile(wxString::FromUTF8(exported.string()), PARA_MODBUS, imported, nullptr));
    EXPECT_EQ(imported & PARA_MODBUS, PARA_MODBUS);
    EXPECT_EQ(mb.GetBaudrate(), 38400);
    ASSERT_NE(mb.FindRegister(MakeModbusKey(3, 0x20, true)), nullptr);
    EXPECT_EQ(mb.FindRegister(MakeModbusKey(3, 0x20, true))->GetName(), "command");
}

TEST_F(ModbusFrame, CancelReadsTheFileAgainAndWritesNothing)
{
    const std::string before = qvtest::ReadFile(ModbusTableFile.GetName().utf8_string());
    ASSERT_FALSE(before.empty());
    guiParameters.ResetWindowGeometry();
    {
        ModalScript script({[] {
            if (ModbusDialog* d = OpenModbusDialog())
                d->SetSize(1000, 700);
            EditAndEnd(wxID_CANCEL);
        }});
        Menu();
    }
    // The geometry is kept also after Cancel, under window 10, and the next
    // opening has it.
    const WindowGeometry& g = guiParameters.GetGeometry(10);
    EXPECT_TRUE(g.valid);
    EXPECT_EQ(g.width, 1000);
    wxSize reopened;
    {
        ModalScript script({[&] {
            if (ModbusDialog* d = OpenModbusDialog()) {
                reopened = d->GetSize();
                d->EndModal(wxID_CANCEL);
            }
        }});
        Menu();
    }
    EXPECT_EQ(reopened.x, 1000);
    Modbus& mb = GetModbus();
    EXPECT_EQ(mb.FindRegister(MakeModbusKey(3, 0x20, true)), nullptr) << "the added register is gone";
    ASSERT_NE(mb.FindRegister(MakeModbusKey(3, 0x10, false)), nullptr);
    EXPECT_TRUE(mb.GetDisplayHex()) << "the display setting as the file has it";
    EXPECT_EQ(mb.GetBaudrate(), 19200);
    EXPECT_EQ(qvtest::ReadFile(ModbusTableFile.GetName().utf8_string()), before);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}

TEST_F(ModbusFrame, AFailedWriteNamesTheFile)
{
    // A folder where the file should go: it cannot be replaced.
    const fs::path file = ModbusTableFile.GetName().utf8_string();
    fs::remove(file);
    fs::create_directories(file / "in the way");
    {
        ModalScript script({[] { EditAndEnd(wxID_OK); }});
        Menu();
    }
    EXPECT_TRUE(qvtest::BoxShown("ModbusTable.txt"));
    EXPECT_TRUE(qvtest::BoxShown("could not be written"));
    // The running table keeps what the dialog gave it.
    EXPECT_EQ(GetModbus().GetBaudrate(), 38400);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    fs::remove_all(file);
}

TEST_F(ModbusFrame, ARunningMachineRefusesIt)
{
    // The jog stays under way (on the fast clock it would reach its limit at
    // once) until the dialog has been refused.
    BackEnd* be = frame->GetBackEnd();
    simtest::WorkerHold hold(clock, be, [be] { return be->IsBusy(); });
    frame->Hotkey_JogStart(0, true, -1, -1, false);
    ASSERT_TRUE(qvtest::TickFrameUntil(frame, [&] { return be->IsBusy(); }));
    bool opened = false;
    {
        ModalScript script({[&] {
            opened = OpenModbusDialog() != nullptr;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                    d->EndModal(wxID_CANCEL);
        }});
        Menu();
    }
    EXPECT_FALSE(opened);
    EXPECT_TRUE(qvtest::BoxShown("Please stop the machine, first."));
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    hold.Release();
    frame->Hotkey_JogStop();
    EXPECT_TRUE(qvtest::SettleFrame(frame));
}
