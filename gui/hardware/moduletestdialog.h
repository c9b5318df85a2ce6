// The common frame of the module test dialogs (handsets, I/O extension
// module): a repeating poll timer started at construction, the handle of
// the one module under test (not owned: the caller opens and closes it),
// the link the test talks through, and the end of the test when the module
// stops answering.  GUI thread only.
#pragma once
#include "gui/hardware/moduletestlogic.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>

class wxLed;

class ModuleTestDialog : public wxDialog {
public:
    ~ModuleTestDialog() override;

    // The link the test uses; the program's driver unless a test sets
    // another before RunTest.
    void SetLink(ModuleTestLink& link) { m_link = &link; }
    uint32_t GetModuleHandle() const { return m_handle; }
    bool IsPolling() const { return m_timer.IsRunning(); }
    // Where the message of a lost module goes instead of a message box.
    void SetTell(std::function<void(const wxString&, const wxString&)> tell) { m_tell = std::move(tell); }
    // Whether the test ended because the module stopped answering.
    bool EndedByLostModule() const { return m_lost; }

    // The poll timer's handler (public so that tests can tick it).
    void OnTimer(wxTimerEvent& event);

    // Switches the LED only when its state differs.
    static void UpdateLed(wxLed* led, bool on);

protected:
    ModuleTestDialog(wxWindow* parent, const wxString& title, int periodMs);

    // Stores the handle and runs the modal loop; the modal result (wxID_OK
    // for "Done", wxID_CANCEL for the close box or a lost module).  The
    // caller switches the outputs off afterwards.
    int RunModal(uint32_t handle);
    // One poll, after the module has acknowledged what was sent before.
    virtual void Poll() = 0;

    ModuleTestLink* m_link;
    uint32_t m_handle = 0;

private:
    wxTimer m_timer;
    std::function<void(const wxString&, const wxString&)> m_tell;
    bool m_liveAtStart = false;
    bool m_lost = false;
};
