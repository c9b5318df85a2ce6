#include "gui/hardware/moduletestdialog.h"

#include "config/logging.h"
#include "gui/widgets/wxled.h"

#include <wx/msgdlg.h>

ModuleTestDialog::ModuleTestDialog(wxWindow* parent, const wxString& title, int periodMs)
    : wxDialog(parent, wxID_ANY, title), m_link(&DriverModuleTestLink()), m_timer(this)
{
    Bind(wxEVT_TIMER, &ModuleTestDialog::OnTimer, this, m_timer.GetId());
    m_timer.Start(periodMs);
}

ModuleTestDialog::~ModuleTestDialog()
{
    m_timer.Stop();
}

int ModuleTestDialog::RunModal(uint32_t handle)
{
    m_handle = handle;
    m_lost = false;
    m_liveAtStart = handle != 0 && !m_link->IsLost(handle);
    const int result = ShowModal();
    // The test is over: no poll may follow the outputs switched off and the
    // display cleared (the dialog's deletion waits for the next idle time).
    m_timer.Stop();
    return result;
}

void ModuleTestDialog::OnTimer(wxTimerEvent&)
{
    m_link->Sync(m_handle);
    // A module that answered when the test began and has since been given
    // up by the driver ends the test: polling it on would show stale states.
    if (m_liveAtStart && !m_lost && m_link->IsLost(m_handle)) {
        m_lost = true;
        m_timer.Stop();
        LogMessage(0x80, "module test: module %u stopped answering", m_handle);
        const wxString message = _("The module does not answer any more. The test ends.");
        if (m_tell)
            m_tell(message, GetTitle());
        else
            wxMessageBox(message, GetTitle(), wxOK | wxICON_WARNING, this);
        if (IsModal())
            EndModal(wxID_CANCEL);
        return;
    }
    Poll();
}

void ModuleTestDialog::UpdateLed(wxLed* led, bool on)
{
    if (!led || led->IsOn() == on)
        return;
    if (on)
        led->SwitchOn();
    else
        led->SwitchOff();
}
