// The configuration dialog's page "Maintenance".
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

// Lays out the maintenance and lubrication intervals and moves their values from the stored
// parameters to the controls. Each interval is a row of check box, field and unit, remembered in
// m_intervals together with the GeneralParams member it stands for. Filling the page and handling
// Enter both walk through that list, so a new row needs no further code there. A ticked box goes
// with a value above zero, and the PDF box with a file name that isn't empty. Typing only marks
// the dialog as modified, while Enter also brings the box in line with the text.
wxPanel* ConfigDialog::CreateMaintenancePage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL11");
    // One helper serves both groups, although their sizers place children differently: the grid
    // bag needs explicit positions, while the flex grid fills its cells in the order of the Add
    // calls.
    auto interval = [&](wxSizer* grid, const wxString& label, const wxString& unit, FieldRange range,
                        double GeneralParams::*key, const char* const (&ids)[3]) {
        auto* box = new wxCheckBox(page, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                   ids[0]);
        box->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnModified, this);
        // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER, and
        // OnMaintenanceEnter would not run.
        wxTextCtrl* field = NewField(page, ids[1], range, wxTE_PROCESS_ENTER);
        field->Bind(wxEVT_TEXT, &ConfigDialog::OnIntervalText, this);
        field->Bind(wxEVT_TEXT_ENTER, &ConfigDialog::OnMaintenanceEnter, this);
        auto* unitLabel = new wxStaticText(page, wxID_ANY, unit, wxDefaultPosition, wxDefaultSize, 0, ids[2]);
        if (auto* bag = dynamic_cast<wxGridBagSizer*>(grid)) {
            // Each row adds exactly three items, so the count gives the next free row: 0 items
            // give row 0, 3 items row 1. This holds only while nothing else is added before the
            // last interval.
            const int row = bag->GetItemCount() / 3;
            bag->Add(box, wxGBPosition(row, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
            bag->Add(field, wxGBPosition(row, 1));
            bag->Add(unitLabel, wxGBPosition(row, 2), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        } else {
            grid->Add(box, 0, wxALIGN_CENTER_VERTICAL);
            grid->Add(field);
            grid->Add(unitLabel, 0, wxALIGN_CENTER_VERTICAL);
        }
        // The member pointer lets FillMaintenancePage read the right value from whatever
        // GeneralParams object it is given.
        m_intervals.push_back({box, field, range, key});
    };
    auto* maint = Group(page, _("Maintenance Interval"));
    // The file name takes the field's and the unit's columns.
    auto* mg = new wxGridBagSizer(4, 8);
    interval(mg, _("operating hours"), _("h"), {0, 999999.99}, &GeneralParams::MaintOpHours,
             {"ID_CHECKBOX40", "ID_TEXTCTRL52", "ID_STATICTEXT147"});
    interval(mg, _("total elapsed time"), _("days"), {0, 9999.99}, &GeneralParams::MaintTotDays,
             {"ID_CHECKBOX41", "ID_TEXTCTRL53", "ID_STATICTEXT148"});
    m_pdfBox = new wxCheckBox(page, wxID_ANY, _("Display PDF file"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "ID_CHECKBOX50");
    m_pdfBox->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnModified, this);
    m_pdfName = new wxTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition,
                               wxSize(page->ConvertDialogToPixels(wxSize(150, 0)).x, -1), wxTE_PROCESS_ENTER,
                               wxDefaultValidator, "ID_TEXTCTRL57");
    m_pdfName->Bind(wxEVT_TEXT, &ConfigDialog::OnIntervalText, this);
    m_pdfName->Bind(wxEVT_TEXT_ENTER, &ConfigDialog::OnMaintenanceEnter, this);
    // The row is fixed at 2, right behind the two intervals above. A third interval in this group
    // would take that place, so this number would have to move with it.
    mg->Add(m_pdfBox, wxGBPosition(2, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    mg->Add(m_pdfName, wxGBPosition(2, 1), wxGBSpan(1, 2), wxEXPAND);
    maint->Add(mg);
    auto* lube = Group(page, _("Lubrication Interval"));
    auto* lg = new wxFlexGridSizer(3, 4, 8);
    interval(lg, _("operating time"), _("min"), {0, 9999.99}, &GeneralParams::LubeOpMins,
             {"ID_CHECKBOX46", "ID_TEXTCTRL58", "ID_STATICTEXT153"});
    interval(lg, _("total elapsed time"), _("min"), {0, 9999.99}, &GeneralParams::LubeTotMins,
             {"ID_CHECKBOX47", "ID_TEXTCTRL59", "ID_STATICTEXT154"});
    interval(lg, _("travel distance"), _("m"), {0, 9999.99}, &GeneralParams::LubeDistM,
             {"ID_CHECKBOX48", "ID_TEXTCTRL60", "ID_STATICTEXT155"});
    // The pulse duration has no check box and isn't part of m_intervals, so it gets its own
    // handler and the loops over the intervals pass it by.
    AddNumber(page, lg, _("Pulse duration"), _("s"), {0, 99.99}, &GeneralParams::LubePulsSecs, nullptr,
              {"ID_STATICTEXT149", "ID_TEXTCTRL54", "ID_STATICTEXT150"})
        ->Bind(wxEVT_TEXT, &ConfigDialog::OnModified, this);
    lube->Add(lg);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(maint, 0, wxEXPAND | wxALL, 3);
    top->Add(lube, 0, wxEXPAND | wxALL, 3);
    page->SetSizer(top);
    return page;
}

// The page "Maintenance" from the stored values.
void ConfigDialog::FillMaintenancePage(const GeneralParams& gp)
{
    for (const Interval& i : m_intervals) {
        // ChangeValue sends no text event, so loading the page doesn't reach OnIntervalText and
        // doesn't mark the dialog as modified.
        i.field->ChangeValue(Fmt(gp.*i.key));
        // No separate flag is read for the box: a stored 0 clears it, and a value such as 250
        // ticks it.
        i.box->SetValue(gp.*i.key > 0);
    }
    // The box follows the name alone; "MaintDsiplayPdf" is not this page's.
    m_pdfName->ChangeValue(gp.MaintPdfName);
    m_pdfBox->SetValue(!gp.MaintPdfName.empty());
}

// --- maintenance ----------------------------------------------------------------------------

void ConfigDialog::OnIntervalText(wxCommandEvent&)
{
    // Typing alone leaves the boxes; Enter or a click sets them.
    m_modified = true;
}

void ConfigDialog::OnMaintenanceEnter(wxCommandEvent& event)
{
    // All fields of the page share this handler, so the sender decides whether a name or a number
    // is to be judged.
    if (event.GetEventObject() == m_pdfName) {
        m_pdfBox->SetValue(!m_pdfName->GetValue().empty());
    } else {
        // Only the row whose field sent the event is updated; text typed into other rows without
        // Enter leaves their boxes as they are. Entering 0 clears the box, 12.5 ticks it.
        for (const Interval& i : m_intervals)
            if (i.field == event.GetEventObject())
                i.box->SetValue(ParseDouble(i.field->GetValue()) > 0);
    }
    // Setting a box from code sends no event, so OnModified isn't called for it and the flag is
    // set here.
    m_modified = true;
}
