/*
 * Answers the start-up questions in two ways. StartupPrompts opens no window and returns fixed
 * answers, logging the notices and yes/no questions it suppresses, while DialogStartupPrompts puts
 * the same questions in modal boxes and maps the pressed button to the result.
 */
#include "gui/mainframe/startupprompts.h"

#include "config/logging.h"
#include "gui/hardware/hardwaredialog.h"
#include "gui/widgets/dontanoymsgbox.h"

#include <wx/msgdlg.h>

// DemoMode lets RunConnectionLoop finish; a fixed Retry would repeat for as long as the modules
// failed to open.
HardwareAnswer StartupPrompts::AskHardwareProblem(wxWindow*) { return HardwareAnswer::DemoMode; }

bool StartupPrompts::AskNetworkProblem(wxWindow*, const wxString&) { return true; }

void StartupPrompts::RunHardwareDialog(wxWindow*) {}

void StartupPrompts::Notice(wxWindow*, int id, const wxString&, const wxString& caption)
{
    // The cast is needed because a variadic call cannot take the buffer object utf8_str() returns;
    // that temporary lives until the call ends. The message text itself is not logged.
    LogMessage(LOG_USER | 3, "notice %d not shown: %s", id, static_cast<const char*>(caption.utf8_str()));
}

void StartupPrompts::Tell(wxWindow*, const wxString&, const wxString& caption)
{
    LogMessage(LOG_USER | 3, "notice not shown: %s", static_cast<const char*>(caption.utf8_str()));
}

bool StartupPrompts::AskYesNo(wxWindow*, const wxString&, const wxString& caption, const wxString&,
                              const wxString&)
{
    LogMessage(LOG_USER | 3, "question not shown, taken as No: %s", static_cast<const char*>(caption.utf8_str()));
    return false;
}

HardwareAnswer DialogStartupPrompts::AskHardwareProblem(wxWindow* parent)
{
    wxMessageDialog box(parent,
                        _("An error occured connecting to a hardware\nmodule. Please check if the machine is\n"
                          "connected and powered on. Do you wish to\nopen the hardware setup dialog? Otherwise,\n"
                          "the software will run in demo mode)"),
                        _("Hardware problem"), wxYES_NO | wxCANCEL | wxCENTRE);
    box.SetYesNoCancelLabels(_("Open dialog"), _("Retry"), _("Demo mode"));
    // Relabelling leaves the return ids unchanged, so "Retry" still arrives as wxID_NO. Cancel,
    // which Escape also gives, lands in the default branch and means demo mode.
    switch (box.ShowModal()) {
    case wxID_YES:
        return HardwareAnswer::OpenDialog;
    case wxID_NO:
        return HardwareAnswer::Retry;
    default:
        return HardwareAnswer::DemoMode;
    }
}

bool DialogStartupPrompts::AskNetworkProblem(wxWindow* parent, const wxString& text)
{
    wxMessageDialog box(parent, text, _("Network problem"), wxOK | wxCANCEL | wxCENTRE);
    return box.ShowModal() == wxID_OK;
}

void DialogStartupPrompts::RunHardwareDialog(wxWindow* parent)
{
    HardwareDialog dialog(parent);
    dialog.ShowAndApply();
}

void DialogStartupPrompts::Notice(wxWindow* parent, int id, const wxString& text, const wxString& caption)
{
    ShowDontAnoyMessage(text, caption, id, wxOK | wxCENTRE, parent);
}

void DialogStartupPrompts::Tell(wxWindow* parent, const wxString& text, const wxString& caption)
{
    // An empty caption falls back to the wxWidgets default title; the wxString wrapper gives both
    // branches one type.
    wxMessageDialog box(parent, text, caption.empty() ? wxString(wxMessageBoxCaptionStr) : caption,
                        wxOK | wxCENTRE);
    box.ShowModal();
}

bool DialogStartupPrompts::AskYesNo(wxWindow* parent, const wxString& text, const wxString& caption,
                                    const wxString& yesLabel, const wxString& noLabel)
{
    wxMessageDialog box(parent, text, caption.empty() ? wxString(wxMessageBoxCaptionStr) : caption,
                        wxYES_NO | wxCENTRE);
    // Custom labels apply only as a pair: with just one given, both buttons keep their standard
    // text.
    if (!yesLabel.empty() && !noLabel.empty())
        box.SetYesNoLabels(yesLabel, noLabel);
    // Every result except wxID_YES counts as No, the same answer StartupPrompts gives unasked.
    return box.ShowModal() == wxID_YES;
}
