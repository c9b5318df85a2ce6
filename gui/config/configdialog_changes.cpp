// The configuration dialog's change tracking: what was edited, the question
// before discarding it, Cancel, the close box and Save.
#include "gui/config/configdialog.h"
#include "gui/config/configdialog_parts.h"
#include "config/axisnames.h"
#include "config/configfiles.h"
#include "config/constants.h"
#include "config/formatting.h"
#include "config/language.h"
#include "config/logging.h"
#include "config/parafile.h"
#include "config/parameters.h"
#include "config/paths.h"
#include "gui/config/axisoptionsdialog.h"
#include "gui/config/languagechooser.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/config/stepcalcdlg.h"
#include "gui/widgets/validators.h"
#include "gui/hardware/estopoverride.h"
#include "gui/hardware/ioassigndialog.h"
#include "gui/machine/axisnamechoice.h"
#include "gui/machine/parafiledialog.h"
#include "gui/widgets/dontanoymsgbox.h"
#include "gui/state/guiparameters.h"
#include "users/usermanagement.h"
#include "io/iomapping.h"
#include "io/standardpins.h"
#include "io/modbus.h"
#include "motion/machinestate.h"
#include "motion/trajectorylimits.h"
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/gbsizer.h>
#include <wx/imaglist.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <algorithm>
#include <cmath>
#include <utility>

using namespace configdialog;

// --- change tracking ---------------------------------------------------------

void ConfigDialog::OnModified(wxCommandEvent& event)
{
    m_modified = true;
    event.Skip();
}

void ConfigDialog::CollectModified()
{
    StoreAxisPage();
    // An edit of the laser bias alone is no change.
    for (const NumberField& f : m_numbers)
        if (f.ctrl->IsModified() && f.ctrl != m_laserInputs.front() &&
            std::find(m_sCurveFields.begin(), m_sCurveFields.end(), f.ctrl) == m_sCurveFields.end())
            m_modified = true;
    for (wxTextCtrl* t : {m_comment, m_cvAccel, m_drumPos[0], m_drumPos[1], m_drumPos[2], m_watchPath})
        if (t->IsModified())
            m_modified = true;
}

bool ConfigDialog::ConfirmDiscard()
{
    CollectModified();
    if (m_modified &&
        Message(_("Configuration was modified\nAre you sure you want to discard the changes?"),
                _("Save Configuration"), wxYES_NO) != wxYES)
        return false;
    m_modified = false;
    RestoreMapping();
    if (m_inputList->GetItemCount() > 0 || m_outputList->GetItemCount() > 0) {
        FillInputList();
        FillOutputList();
    }
    // A language chosen and then dropped: the stored one again.
    if (m_languageChanged)
        LoadLanguage(GetGeneralParams().Language);
    return true;
}

void ConfigDialog::OnCancel(wxCommandEvent& event)
{
    if (event.GetId() != wxID_CANCEL)
        return event.Skip();
    // The Cancel click of the close box's own handling: answered already.
    const bool confirmed = std::exchange(m_discardConfirmed, false);
    if (confirmed || ConfirmDiscard())
        event.Skip();
}

void ConfigDialog::OnClose(wxCloseEvent& event)
{
    if (event.CanVeto() && !ConfirmDiscard()) {
        event.Veto();
        return;
    }
    // wx closes a dialog by clicking its Cancel button, which must not ask again.
    m_discardConfirmed = true;
    event.Skip();
}

void ConfigDialog::OnSave(wxCommandEvent& event)
{
    // An active keep-out area must be a valid one.
    if (m_keepoutActive->GetValue() && !ValidateKeepoutArea()) {
        m_keepoutActive->SetValue(false);
        m_notebook->SetSelection(8);
        return;
    }
    // A ticked "Remove override code" removes it, whatever the two fields hold.
    if (!m_overrideClear->GetValue() && m_overrideCode->GetValue() != m_overrideRepeat->GetValue()) {
        Message(_("The two override codes differ. Please enter the same code twice."), _("E-Stop Test Override"),
                wxOK);
        m_notebook->SetSelection(7);
        return;
    }
    event.Skip();
}
