// "Modbus..." on the real machine against the module emulator: the Modbus
// devices behind the emulated controller are set to 38400 bit/s and do not
// hear the table's 19200; after the dialog's OK with 38400 and a register's
// poll interval edited, the controller runs its bus at the new rate and the
// register's value is read into its input signal.
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/parafile.h"
#include "config/paths.h"
#include "gui/settings/modbusdialog.h"
#include "gui/settings/registerdialog.h"
#include "io/iomapping.h"
#include "io/modbus.h"
#include "realmachine/realmachine.h"
#include "tests/common/netframe.h"
#include "tests/common/testutil.h"
#include "tests/gui/machine/guitest.h"
#include "tools/emulator/modbus_device.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/listctrl.h>

#include <filesystem>

namespace {

constexpr int Device = 3, Register = 0x10;

class ModbusNetFrame : public qvtest::NetFrameTest<Quorvane2Frame> {
protected:
    void SetUp() override
    {
        NetFrameTest::SetUp();
        if (!Ready())
            return;
        // The main controller carries the bus (a NetKarvo2 from 1.42 on).
        StartMainController("NetKarvo2 Morlane", EstopBit);
        if (!Ready())
            return;
        bank.SetRegister(Device, Register, 0xBEEF);
        bank.SetDeviceRate(38400);
        module->SetModbusBank(&bank);

        char text[600];
        snprintf(text, sizeof text,
                 "moduleNum=1\r\nmoduleAdr_00=%s\r\n"
                 "NumInputs=2\r\ninSignal_00=1\r\ninName_00=estop\r\ninSigType_00=1\r\ninPin_00=%d\r\n"
                 "inInvert_00=1\r\n"
                 "inSignal_01=150\r\ninName_01=box status\r\ninSigType_01=3\r\ninPin_01=0\r\ninDevice_01=%d\r\n"
                 "inRegister_01=%d\r\ninInvert_01=0\r\nNumOutputs=0\r\n",
                 rmnet::MacText(rmnet::ModuleMac(1)).c_str(), EstopPin, Device, Register);
        CloseParameterFiles();
        const std::filesystem::path params = Paths::GetParameterDir().utf8_string();
        qvtest::WriteFile(params / "MappingTable.txt", text);
        OpenParameterFiles();
        // The table the program starts with: the devices at 19200, the
        // register polled every 300 ms.
        Modbus& mb = GetModbus();
        mb.Clear();
        mb.SetBaudrate(19200);
        mb.SetTimeout(100);
        mb.SetDisplayHex(true);
        mb.AddRegister(Device, "io box", Register, "status", 300, false, false);
        {
            // the table's lock before the file's, as the program takes them
            auto tableLock = mb.Lock();
            auto lock = ModbusTableFile.Lock();
            ModbusTableFile.Clear();
            mb.Save(ModbusTableFile);
        }
        ASSERT_TRUE(ModbusTableFile.Write());
        defaultUsers.emplace();
        frame = new Quorvane2Frame;
        frame->Show();
        frame->ShowStartupInfo();
    }
    void AfterModules() override
    {
        NetFrameTest::AfterModules();
        Modbus& mb = GetModbus();
        mb.ClearSchedule();
        mb.Clear();
        mb.SetBaudrate(9600);
    }
    bool ValueRead()
    {
        int32_t v = 0;
        return GetModbus().ReadValue(MakeModbusKey(Device, Register, false), v) && v == 0xBEEF;
    }

    ModbusDeviceBank bank;
};

} // namespace

TEST_F(ModbusNetFrame, AfterOkTheDevicesAnswerAtTheNewRate)
{
    ASSERT_TRUE(frame);
    RealMachine* machine = frame->GetRealMachine();
    ASSERT_NE(machine, nullptr);
    ASSERT_TRUE(Tick([&] { return module->Parameter(6) == 19200; }, 3.0)) << "the bus runs at the table's rate";
    // The devices do not hear 19200: nothing is read.
    EXPECT_TRUE(Tick([&] { return bank.GetBatchCount() > 1; }, 3.0));
    EXPECT_FALSE(ValueRead());

    int batchesWhileOpen = -1;
    {
        gtest_machine::ModalScript script({[&] {
            ModbusDialog* d = nullptr;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* m = dynamic_cast<ModbusDialog*>(w); m && m->IsModal())
                    d = m;
            ASSERT_NE(d, nullptr);
            // The bus is quiet while the dialog is open.
            const int before = bank.GetBatchCount();
            Tick([] { return false; }, 0.8);
            batchesWhileOpen = bank.GetBatchCount() - before;
            d->GetRegisterList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            d->SelectRegister(0);
            d->runRegisterDialog = [](RegisterDialog& r) {
                EXPECT_EQ(r.GetIntervalField()->GetValue(), "300");
                r.GetIntervalField()->ChangeValue("40");
                return int(wxID_OK);
            };
            wxCommandEvent edit(wxEVT_BUTTON);
            d->OnEditRegister(edit);
            d->GetRateChoice()->SetStringSelection("38400");
            d->EndModal(wxID_OK);
        }});
        wxCommandEvent e(wxEVT_MENU, Quorvane2Frame::ID_MENU_MODBUS);
        e.SetEventObject(frame);
        frame->ProcessWindowEvent(e);
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(batchesWhileOpen, 0);
    EXPECT_EQ(GetModbus().FindRegister(MakeModbusKey(Device, Register, false))->GetInterval(), 40);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    // The controller has the new rate; the devices answer and the value
    // reaches the register and its input.
    EXPECT_TRUE(Tick([&] { return ValueRead() && GetIoMapping().ReadInput(150); }, 5.0));
    EXPECT_EQ(module->Parameter(6), 38400);
}
