// "Connection Problem": the modeless notice shown while the link to the
// controller is bad.  It only records that "Cancel" was pressed; its owner,
// ConnectionNotice (driven by the main window's 40 ms timer), creates,
// closes and acts on it.  GUI thread only.
#pragma once
#include <wx/dialog.h>

#include <functional>

class wxButton;

class InformeDialog : public wxDialog {
public:
    InformeDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);

    void OnCancel(wxCommandEvent& event);
    bool IsCancelled() const { return m_cancelled; }
    wxButton* GetCancelButton() const { return m_cancel; }

private:
    bool m_cancelled = false;
    wxButton* m_cancel = nullptr;
};

// The main window's handling of the notice, one call per timer tick.  The
// back end is reached through the two functions (the bad-link query and
// giving the connection up), so that any back end, the simulated machine
// included, can be used.
class ConnectionNotice {
public:
    ConnectionNotice(wxWindow* owner, std::function<bool()> isConnectionBad, std::function<void()> forceClose);
    ~ConnectionNotice();
    void Tick();
    InformeDialog* GetNotice() const { return m_notice; }

private:
    void CloseNotice();

    wxWindow* m_owner;
    std::function<bool()> m_isBad;
    std::function<void()> m_forceClose;
    InformeDialog* m_notice = nullptr;
};
