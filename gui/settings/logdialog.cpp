/*
 * Builds the form once in the constructor and then translates between its controls and two plain
 * integers. Ticks pass through kRowBits, so the order of the captions has to match the order of
 * that table, while the level is simply the index of the chosen entry. No control has a handler
 * here: values are set before the dialog is shown and read back after it closes.
 */
#include "gui/settings/logdialog.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

LogDialog::LogDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : wxDialog(parent, id, _("Logfile output filter"))
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(panel, wxID_ANY,
                                 _("Select the message categories that are to be output \nto the Logfile. Be "
                                   "careful, some options cause a lot of \nfilesystem traffic and might degrade "
                                   "performance."),
                                 wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT1"),
                0, wxALL | wxEXPAND, 5);
    // Row n belongs to kRowBits[n]; "Trajectory planning" in row 2, for instance, is 0x800. A new
    // caption needs its bit at the same index there.
    const wxString rows[] = {_("User actions"),  _("Trace buffer"),   _("Trajectory planning"),
                             _("Position data"), _("In/Output"),      _("3D graphics"),
                             _("Network driver"), _("Import filter"), _("Offsets and Transformations"),
                             _("MODBUS communication")};
    m_categories = new wxCheckListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, int(std::size(rows)),
                                      rows, 0, wxDefaultValidator, "ID_CHECKLISTBOX1");
    m_categories->Check(0);
    column->Add(m_categories, 1, wxALL | wxEXPAND, 5);
    column->Add(new wxStaticText(panel, wxID_ANY, _("All log messages with equal or higher priority are output."),
                                 wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT2"),
                0, wxALL | wxEXPAND, 5);
    // The numbers in the captions run against the index: entry 1 is "(6) Errors" and entry 7 is
    // "(0) All". Callers pass the index, not the number in brackets.
    const wxString levels[] = {_("none"),         _("(6) Errors"), _("(5) Warnings"), _("(4) Messages"),
                               _("(3) verbose iInfo"), _("(2) Trace"),  _("(1) Debug"),    _("(0) All")};
    m_priority = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, int(std::size(levels)), levels, 0,
                              wxDefaultValidator, "ID_CHOICE1");
    m_priority->SetSelection(2);
    column->Add(m_priority, 0, wxALL | wxEXPAND, 5);
    panel->SetSizer(column);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxALL | wxEXPAND, 5);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_CENTER, 5);
    SetSizerAndFit(top);
}

void LogDialog::SetCategoryMask(int mask)
{
    // Each row is set or cleared, so the default tick of row 0 does not survive. A mask of 0x840
    // ticks rows 2 and 3 only.
    for (size_t row = 0; row < kRowBits.size(); ++row)
        m_categories->Check(static_cast<unsigned>(row), (mask & kRowBits[row]) != 0);
}

int LogDialog::GetCategoryMask() const
{
    int mask = 0;
    // Bits without a row are lost on the way through the dialog: 0x11 put in comes back as 0x10.
    for (size_t row = 0; row < kRowBits.size(); ++row)
        if (m_categories->IsChecked(static_cast<unsigned>(row)))
            mask |= kRowBits[row];
    return mask;
}

void LogDialog::SetPriority(int level)
{
    m_priority->SetSelection(level >= 0 && level < int(m_priority->GetCount()) ? level : wxNOT_FOUND);
}

int LogDialog::GetPriority() const
{
    return m_priority->GetSelection();
}
