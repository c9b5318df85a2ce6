// The main window's "Modbus..." command: the Modbus configuration dialog in
// the common frame of the settings commands, with the bus traffic stopped
// while it is open.
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/parafile.h"
#include "gui/state/guiparameters.h"
#include "gui/settings/modbusdialog.h"
#include "io/modbus.h"
#include "motion/backend.h"

#include <wx/menu.h>

#include <memory>

namespace {
// The dialog's geometry record in the GUI settings.
constexpr int ModbusWindowSlot = 10;

// Starts the Modbus traffic of the back end again however the command ends.
class ModbusOffWhileOpen {
public:
    explicit ModbusOffWhileOpen(BackEnd* backEnd) : m_backEnd(backEnd)
    {
        if (m_backEnd)
            m_backEnd->EnableModbus(false);
    }
    ~ModbusOffWhileOpen()
    {
        if (m_backEnd)
            m_backEnd->EnableModbus(true);
    }
    ModbusOffWhileOpen(const ModbusOffWhileOpen&) = delete;
    ModbusOffWhileOpen& operator=(const ModbusOffWhileOpen&) = delete;

private:
    BackEnd* m_backEnd;
};
} // namespace

void Quorvane2Frame::BindModbusEvents()
{
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuModbus, this, ID_MENU_MODBUS);
}

void Quorvane2Frame::OnMenuModbus(wxCommandEvent&)
{
    // No right: every user may open it.
    RunSettingsCommand({"UserAction: MenuModbus"}, [this] {
        auto dialog = std::make_unique<ModbusDialog>(this, wxID_ANY);
        guiParameters.LoadWindowPosAndSize(dialog.get(), ModbusWindowSlot);
        // Off from here; on again when the command ends, after the dialog is gone.
        ModbusOffWhileOpen traffic(GetBackEnd());
        if (dialog->ShowModal() == wxID_OK) {
            if (!dialog->ApplySettings())
                WriteParameterFile(ModbusTableFile); // names the file that could not be written
        } else {
            // Every device, register and display change goes: the table as
            // the file holds it.
            GetModbus().Load(ModbusTableFile);
        }
        guiParameters.SaveWindowPosAndSize(dialog.get(), ModbusWindowSlot);
        dialog.reset();
    });
}
