// The questions and notices the main window puts to the operator while it
// connects the machine at start-up and while it closes.  The base class
// answers without a window (no notice, demo mode, no hardware selection,
// No to every question):
// that is what a window gets that nobody watches, e.g. one built by a test.
// The program installs DialogStartupPrompts, which shows the real dialogs.
//
// GUI thread only.
#pragma once
#include "gui/mainframe/startupconnection.h"

#include <wx/string.h>

class wxWindow;

class StartupPrompts {
public:
    virtual ~StartupPrompts() = default;
    // "Hardware problem": the modules cannot be opened.
    virtual HardwareAnswer AskHardwareProblem(wxWindow* parent);
    // "Network problem": true for OK (demo mode), false for Cancel.
    virtual bool AskNetworkProblem(wxWindow* parent, const wxString& text);
    // The hardware selection ("Select Controller Hardware"); it stores the
    // module list and "DemoMode" when the operator saves.
    virtual void RunHardwareDialog(wxWindow* parent);
    // A suppressible notice (its "Don't display this message again" flag
    // `id` in the GUI settings).
    virtual void Notice(wxWindow* parent, int id, const wxString& text, const wxString& caption);
    // A plain notice with OK.
    virtual void Tell(wxWindow* parent, const wxString& text, const wxString& caption);
    // A question with Yes and No (the buttons relabelled when the labels are
    // not empty); true for Yes.  Without a window: No.
    virtual bool AskYesNo(wxWindow* parent, const wxString& text, const wxString& caption,
                          const wxString& yesLabel = wxString(), const wxString& noLabel = wxString());
};

class DialogStartupPrompts : public StartupPrompts {
public:
    HardwareAnswer AskHardwareProblem(wxWindow* parent) override;
    bool AskNetworkProblem(wxWindow* parent, const wxString& text) override;
    void RunHardwareDialog(wxWindow* parent) override;
    void Notice(wxWindow* parent, int id, const wxString& text, const wxString& caption) override;
    void Tell(wxWindow* parent, const wxString& text, const wxString& caption) override;
    bool AskYesNo(wxWindow* parent, const wxString& text, const wxString& caption, const wxString& yesLabel,
                  const wxString& noLabel) override;
};
