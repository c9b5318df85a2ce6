// The configuration dialog's page "Assign Axes".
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

// Fills and runs the page that gives the eight motor channels their axis names, working on the
// copies m_axisConfig and m_machineParams. The choices form a chain: the machine type decides the
// axis sets, the set decides the gantry modes, and both decide the channel rows. The controls must
// exist before FillAssignPage walks down this chain, and the origin pictures must be loaded before
// a valid orientation is shown. Later, the set and gantry handlers rebuild what lies below the
// changed choice, while edits in the rows go back into m_axisConfig through StoreAxisAssignment.
wxPanel* ConfigDialog::CreateAssignPage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL3");
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    grid->AddGrowableCol(1);
    // Adds exactly one label and one choice per call, which keeps the two-column grid aligned.
    auto row = [&](const wxString& label, const wxString& labelName, const wxString& name,
                   const wxArrayString& items) {
        grid->Add(NamedLabel(page, label, labelName), 0, wxALIGN_CENTER_VERTICAL);
        wxChoice* c = NamedChoice(page, name, items);
        grid->Add(c, 1, wxEXPAND);
        return c;
    };
    // Starts empty, like the gantry list, because the entries depend on the machine type and come
    // with ApplyMachineType and FillGantryModes.
    m_axisSetChoice = row(_("Configuration"), "ID_STATICTEXT9", "ID_CHOICE6", wxArrayString());
    m_axisSetChoice->Bind(wxEVT_CHOICE, &ConfigDialog::OnAxisConfigSelect, this);
    m_gantryChoice = row(_("Gantry"), "ID_STATICTEXT17", "ID_CHOICE31", wxArrayString());
    m_gantryChoice->Bind(wxEVT_CHOICE, &ConfigDialog::OnGantrySelect, this);
    m_homingOrder = row(_("Homing order"), "ID_STATICTEXT64", "ID_CHOICE8",
                        Items({"Z first, X next, then Y", "Z first, Y next, then X", "Z first, ABC before XY",
                               "X first, Z last", "Z first, X+Y simultanously", "X first, Z next, then Y",
                               "custom macro"}));
    m_homingOrder->Bind(wxEVT_CHOICE, &ConfigDialog::OnModified, this);
    // Registered with a null general pointer, so ApplyChanges stores it among the machine
    // parameters. The other choices of this page are not in the list and are stored there one by
    // one.
    m_choices.push_back({m_homingOrder, nullptr, &MachineParams::HomingOrder});
    m_gantryHomeChoice =
        row(_("Gantry homing mode"), "ID_STATICTEXT158", "ID_CHOICE39", Items({"interlocked", "individual"}));
    // Shares the gantry handler, so a change here also stores and reloads the axis page.
    m_gantryHomeChoice->Bind(wxEVT_CHOICE, &ConfigDialog::OnGantrySelect, this);
    m_backlashChoice = row(_("Backlash compensation"), "ID_STATICTEXT108", "ID_CHOICE13",
                           Items({"off", "on, Z up/down", "on, Z always up", "spindle mapping"}));
    m_backlashChoice->Bind(wxEVT_CHOICE, &ConfigDialog::OnBacklashSelect, this);
    m_treatWChoice =
        row(_("Treat W axis as"), "ID_STATICTEXT157", "ID_CHOICE38", Items({"inependent axis", "second Z axis"}));
    m_treatWChoice->Bind(wxEVT_CHOICE, &ConfigDialog::OnModified, this);

    // The origin corner: four radio buttons around its picture, in the
    // order of the grid's cells; `orient` is the corner's OrientXY.
    auto* origin = new wxFlexGridSizer(3, 2, 2);
    // Must stay sorted by cell: the loop below compares only with the next unused corner and would
    // pass over one listed out of order.
    const struct {
        int cell;
        const char* name;
        int orient;
    } corners[4] = {{0, "ID_RADIO_UL", 3}, {2, "ID_RADIO_UR", 2}, {6, "ID_RADIO_DL", 0}, {8, "ID_RADIO_DR", 1}};
    // Nine cells row by row: the corners are 0, 2, 6 and 8, the picture is 4, and the rest are
    // filled with spacers to keep the grid's shape. At cell 6, k is 2, so that button is filed
    // under orientation 0.
    for (int cell = 0, k = 0; cell < 9; ++cell) {
        if (cell == 4) {
            // A white picture holds the place until ShowOrigin sets the real one.
            wxImage blank(32, 32);
            blank.SetRGB(wxRect(0, 0, 32, 32), 255, 255, 255);
            m_originPicture = new wxStaticBitmap(page, wxID_ANY, wxBitmap(blank), wxDefaultPosition, wxSize(32, 32),
                                                 0, "ID_STATICBITMAP1");
            origin->Add(m_originPicture, 0, wxALIGN_CENTER);
        } else if (k < 4 && corners[k].cell == cell) {
            // wxRB_GROUP on the first button alone starts the group; the following three join it
            // and exclude one another.
            auto* b = new wxRadioButton(page, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                        k == 0 ? wxRB_GROUP : 0, wxDefaultValidator, corners[k].name);
            b->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnOriginSelect, this);
            // Filed by orientation and not by order of creation, so ShowOrigin and OnOriginSelect
            // can use the index as the OrientXY value.
            m_originButtons[size_t(corners[k].orient)] = b;
            origin->Add(b, 0, wxALIGN_CENTER);
            ++k;
        } else {
            origin->AddSpacer(0);
        }
    }
    // The choice that remains if the stored orientation lies outside 0 to 3, since ShowOrigin then
    // returns without touching anything.
    m_originButtons[0]->SetValue(true);
    auto* originRow = new wxBoxSizer(wxHORIZONTAL);
    originRow->Add(NamedLabel(page, _("Origin / Orientation"), "ID_STATICTEXT67"), 0, wxALIGN_CENTER_VERTICAL |
                   wxRIGHT, 8);
    originRow->Add(origin, 0, wxALIGN_CENTER_VERTICAL);
    auto* leftColumn = new wxBoxSizer(wxVERTICAL);
    leftColumn->Add(grid, 0, wxEXPAND);
    leftColumn->Add(originRow, 0, wxTOP, 12);

    // Five columns: label, type, name, signal and button. The header has spacers over the first
    // and the last.
    auto* rows = new wxFlexGridSizer(5, 4, 8);
    rows->AddSpacer(0);
    rows->Add(NamedLabel(page, _("Type"), "ID_STATICTEXT4"));
    rows->Add(NamedLabel(page, _("Name"), "ID_STATICTEXT6"));
    rows->Add(NamedLabel(page, _("Signal"), "ID_STATICTEXT5"));
    rows->AddSpacer(0);
    const struct {
        const char *label, *type, *name, *signal, *button;
    } names[8] = {{"ID_STATICTEXT8", "ID_CHOICE3", "ID_CHOICE4", "ID_CHOICE43", "ID_BUTTON15"},
                  {"ID_STATICTEXT16", "ID_CHOICE27", "ID_CHOICE20", "ID_CHOICE44", "ID_BUTTON16"},
                  {"ID_STATICTEXT15", "ID_CHOICE26", "ID_CHOICE19", "ID_CHOICE45", "ID_BUTTON17"},
                  {"ID_STATICTEXT14", "ID_CHOICE25", "ID_CHOICE18", "ID_CHOICE46", "ID_BUTTON18"},
                  {"ID_STATICTEXT13", "ID_CHOICE28", "ID_CHOICE29", "ID_CHOICE47", "ID_BUTTON19"},
                  {"ID_STATICTEXT12", "ID_CHOICE24", "ID_CHOICE17", "ID_CHOICE48", "ID_BUTTON20"},
                  {"ID_STATICTEXT11", "ID_CHOICE23", "ID_CHOICE16", "ID_CHOICE49", "ID_BUTTON21"},
                  {"ID_STATICTEXT7", "ID_CHOICE22", "ID_CHOICE15", "ID_CHOICE50", "ID_BUTTON22"}};
    const wxArrayString types = Items({"(disabled)", "Linear", "Rotary", "Slave to"});
    const wxArrayString signals = Items({"Step/Dir incremental", "Step/Dir+ MODBUS"});
    // Row r stands for channel r throughout this page; only the text shown to the user counts from
    // 1.
    for (int r = 0; r < 8; ++r) {
        rows->Add(NamedLabel(page, wxString::Format(_("Axis #%d"), r + 1), names[r].label), 0,
                  wxALIGN_CENTER_VERTICAL);
        m_typeChoices[r] = NamedChoice(page, names[r].type, types);
        m_typeChoices[r]->Bind(wxEVT_CHOICE, &ConfigDialog::OnAxisTypeSelect, this);
        m_nameChoices[r] = NamedChoice(page, names[r].name, Items({"none"}), wxSize(70, -1));
        m_nameChoices[r]->Bind(wxEVT_CHOICE, &ConfigDialog::OnAxisNameSelect, this);
        // Wraps the choice just created. The page reads and sets names through this object, by
        // name number and bit mask instead of list position.
        m_axisNameChoices[r] = std::make_unique<AxisNameChoice>(0, m_nameChoices[r], "-");
        m_signalChoices[r] = NamedChoice(page, names[r].signal, signals);
        // Display only: UpdateAxisRow sets it from the Modbus step mode.
        m_signalChoices[r]->Disable();
        rows->Add(m_typeChoices[r]);
        rows->Add(m_nameChoices[r]);
        rows->Add(m_signalChoices[r]);
        m_advancedButtons[r] = NamedButton(page, _("Advanced..."), names[r].button);
        // All eight buttons share one handler, which finds its row by comparing the event's
        // sender.
        m_advancedButtons[r]->Bind(wxEVT_BUTTON, &ConfigDialog::OnAxisAdvanced, this);
        rows->Add(m_advancedButtons[r]);
    }
    // The ninth channel is the spindle's.
    rows->Add(NamedLabel(page, wxString::Format(_("Axis #%d"), 9), "ID_STATICTEXT10"), 0, wxALIGN_CENTER_VERTICAL);
    // The spindle row is fixed. Its controls are kept in no member, so nothing reads them back on
    // apply.
    auto* spindleType = NamedChoice(page, "ID_CHOICE21", Items({"(disabled)", "Spindle"}));
    spindleType->SetSelection(1);
    spindleType->Disable();
    rows->Add(spindleType);
    auto* spindleName = NamedChoice(page, "ID_CHOICE14", Items({"none", "S"}), wxSize(70, -1));
    spindleName->SetSelection(1);
    spindleName->Disable();
    rows->Add(spindleName);
    rows->Add(NamedLabel(page, _("PWM/Analogue"), "ID_STATICTEXT61"), 0, wxALIGN_CENTER_VERTICAL);
    rows->AddSpacer(0);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(leftColumn, 0, wxALL, 5);
    top->Add(rows, 0, wxALL, 5);
    page->SetSizer(top);
    top->Fit(page);
    return page;
}

// The page "Assign Axes" from the stored values.
void ConfigDialog::FillAssignPage(const GeneralParams& gp)
{
    FillMachineTypes();
    // A stored type 7 with five types becomes 4. std::clamp requires the upper bound not to be
    // below the lower, so at least one machine type must exist.
    m_machineType = std::clamp(gp.MachineType, 0, GetMachineTypeCount() - 1);
    m_machineTypeChoice->SetSelection(m_machineType);
    m_backlashChoice->SetSelection(std::clamp(m_machineParams.BacklashEna, 0, 3));
    m_gantryHomeChoice->SetSelection(m_machineParams.GantryHomeMode ? 1 : 0);
    m_treatWChoice->SetSelection(gp.TreatWasZ ? 1 : 0);
    // Has to exist before ApplyAxisConfiguration, because UpdateAxisRows sets its mask.
    m_selectAxisChoice = std::make_unique<AxisNameChoice>(0, m_selectAxis, "-");
    ApplyMachineType(true);
    // Possible only now that ApplyMachineType has filled the list. A stored mode outside the list
    // leaves the entry chosen there. SetSelection sends no event, hence the explicit call that
    // follows.
    if (m_machineParams.GantryConfig >= 0 && m_machineParams.GantryConfig < int(m_gantryChoice->GetCount()))
        m_gantryChoice->SetSelection(m_machineParams.GantryConfig);
    ApplyAxisConfiguration();
    ShowOrigin(m_machineParams.OrientXY);
    // Select the axis shown last in this run.
    if (s_lastAxis >= 0 && s_lastAxis < int(m_selectAxis->GetCount()))
        m_selectAxis->SetSelection(s_lastAxis);
    // Last, when the assignment is built and the axis to show is selected.
    LoadAxisPage();
}

// --- assign axes ---------------------------------------------------------------

void ConfigDialog::ApplyMachineType(bool keepSelection)
{
    const int t = std::max(0, m_machineTypeChoice->GetSelection());
    // While filling the dialog the index comes from the stored parameters; after a change of type
    // it comes from the list, which still shows the sets of the previous type.
    int s = keepSelection ? m_machineParams.AxisSetIndex : m_axisSetChoice->GetSelection();
    // m_machineType is still the previous type here and is updated only further down; the mapping
    // needs both.
    if (!keepSelection)
        s = MapAxisSetIndex(m_machineType, t, std::max(0, s));
    m_axisSetChoice->Clear();
    for (int i = 0; i < GetAxisSetCount(t); ++i)
        m_axisSetChoice->Append(GetAxisSetName(t, i));
    // An index that the new type does not have falls back to the first set.
    m_axisSetChoice->SetSelection(IsValidAxisSet(t, s) ? s : 0);
    m_machineType = t;
    EnableSpecialPage(t);
    // With keepSelection false the gantry list is not refilled here.
    if (keepSelection)
        FillGantryModes();
}

// Rebuilds the gantry list for the current type and set. The selection is kept by position, not by
// name: old entry 3 in a new list of two, or no selection at all, becomes entry 0.
void ConfigDialog::FillGantryModes()
{
    const int t = m_machineType;
    const int s = std::max(0, m_axisSetChoice->GetSelection());
    // Read before Clear, which drops the selection.
    const int old = m_gantryChoice->GetSelection();
    m_gantryChoice->Clear();
    for (int g = 0; g < GetGantryModeCount(t, s); ++g)
        m_gantryChoice->Append(GetGantryModeName(t, s, g));
    m_gantryChoice->SetSelection(old >= 0 && old < int(m_gantryChoice->GetCount()) ? old : 0);
}

// Brings m_axisConfig and the rows in line with the chosen set and gantry mode. A predefined set
// overwrites the assignment; the custom set leaves it as it is and only opens the rows for
// editing.
void ConfigDialog::ApplyAxisConfiguration()
{
    const int t = m_machineType;
    const int s = std::max(0, m_axisSetChoice->GetSelection());
    // The last entry of the list is the custom one: with five sets, index 4. An empty list gives 0
    // == -1 and so counts as not custom.
    m_customAxes = s == int(m_axisSetChoice->GetCount()) - 1;
    m_treatWChoice->Enable(m_customAxes);
    if (!m_customAxes) {
        int channels[NumChannels];
        // If the set cannot be combined with the gantry mode, the mode goes back to entry 0 and
        // the channels of the plain set are used.
        if (!AxisSetChannelsWithGantry(channels, t, s, std::max(0, m_gantryChoice->GetSelection()))) {
            m_gantryChoice->SetSelection(0);
            GetAxisSetChannels(channels, t, s);
        }
        m_axisConfig.Build(channels);
    }
    UpdateAxisRows();
}

// Shows one channel of m_axisConfig in its row. The names offered form a bit mask in which bit n
// stands for name n and bit 0 for none.
void ConfigDialog::UpdateAxisRow(int c)
{
    const int a = m_axisConfig.NameOfChannel(c);
    m_typeChoices[c]->SetSelection(RowTypeOf(m_axisConfig, c));
    m_typeChoices[c]->Enable(m_customAxes);
    // The channel's own name is offered in any case; for a predefined set it is the only one, so
    // the row cannot be changed.
    int mask = 1 << a;
    // 0x3FE covers names 1 to 9. If names 1, 2 and 3 are in use (0xE), the free ones are 0x3F0,
    // with none 0x3F1, and with this row's own name 2 the mask is 0x3F5. Names 1 and 3 are
    // missing, so no name can be picked twice.
    if (m_customAxes)
        mask |= (~m_axisConfig.NameMask() & 0x3FE) | 1;
    m_axisNameChoices[c]->SetMask(mask);
    m_axisNameChoices[c]->SelectName(a);
    m_signalChoices[c]->SetSelection(GetModbus().GetAxisStepMode(c) > 0 ? 1 : 0);
}

// Refreshes all rows together, because the names free for one row depend on those taken by the
// others.
void ConfigDialog::UpdateAxisRows()
{
    for (int c = 0; c < 8; ++c)
        UpdateAxisRow(c);
    // Bit 0 is removed, as "none" is no axis whose values could be edited.
    m_selectAxisChoice->SetMask(m_axisConfig.NameMask() & ~1);
}

// The way back from the rows: rebuilds m_axisConfig from the names selected in them. A row without
// a selected name counts as 0, which is none.
void ConfigDialog::StoreAxisAssignment()
{
    int rows[8];
    for (int c = 0; c < 8; ++c)
        rows[c] = std::max(0, m_axisNameChoices[c]->GetSelectedName());
    BuildAssignmentFromRows(m_axisConfig, rows);
}

// Warns about channels that have a name but are not active. It reads m_axisConfig, so ApplyChanges
// calls it after StoreAxisAssignment; the apply goes on regardless.
void ConfigDialog::ReportChannelsWithoutAxis()
{
    // The names after X .. C take the free logical axes in turn; a name for
    // which none is left keeps its row but moves no motor.
    wxString rows;
    // Channel index 7 is listed as 8, to match the row labels.
    for (int c = 0; c < 8; ++c)
        if (m_axisConfig.NameOfChannel(c) > 0 && !m_axisConfig.IsChannelActive(c))
            rows << wxString::Format("\n%d: %s", c + 1, m_axisNameChoices[c]->GetSelectionText());
    if (!rows.empty())
        Message(_("No axis is left for these channels, they drive nothing:") + rows,
                _("Custom Axis Configuration"), wxOK | wxICON_WARNING);
}

// A new type changes which names the row may carry. The allowed names are worked out from the
// type, the present name and the names in use, one of them is picked, and the assignment is
// rebuilt.
void ConfigDialog::OnAxisTypeSelect(wxCommandEvent& event)
{
    int row = -1;
    for (int c = 0; c < 8; ++c)
        if (m_typeChoices[c] == event.GetEventObject())
            row = c;
    if (row < 0)
        return;
    const int type = m_typeChoices[row]->GetSelection();
    const int current = m_axisConfig.NameOfChannel(row);
    const int allowed = AllowedRowNames(type, current, m_axisConfig.NameMask());
    m_axisNameChoices[row]->SetMask(allowed);
    m_axisNameChoices[row]->SelectName(PickRowName(type, current, allowed));
    // Must follow SelectName, since it reads the names back from the rows.
    StoreAxisAssignment();
    m_modified = true;
}

void ConfigDialog::OnAxisNameSelect(wxCommandEvent&)
{
    m_modified = true;
    // Stored first: UpdateAxisRows takes the names and masks from m_axisConfig and would otherwise
    // set the row back to its old name.
    StoreAxisAssignment();
    UpdateAxisRows();
}

void ConfigDialog::OnAxisAdvanced(wxCommandEvent& event)
{
    int row = -1;
    for (int c = 0; c < 8; ++c)
        if (m_advancedButtons[c] == event.GetEventObject())
            row = c;
    if (row < 0)
        return;
    AxisOptionsDialog dlg(this, wxID_ANY);
    dlg.LoadAxis(row, wxString::Format("%d: %s", row + 1, m_axisNameChoices[row]->GetSelectionText()));
    // If runAxisOptions is set, it takes the place of the modal dialog; its result has to be
    // wxID_OK for the options to be saved.
    const int result = runAxisOptions ? runAxisOptions(dlg) : dlg.ShowModal();
    if (result != wxID_OK)
        return;
    if (!dlg.SaveAxis())
        Message(_("The axis options could not be saved to \"ParameterTable.txt\" or \"ModbusTable.txt\"."),
                _("Advanced Axis Configuration"), wxOK | wxICON_ERROR);
    // Saved at once: the working copy takes the homing policy as well.
    m_machineParams.AbsEncType = GetMachineParams().AbsEncType;
    // Refreshes the rows, whose signal column shows the Modbus step mode and may differ after the
    // dialog.
    ApplyAxisConfiguration();
    m_modified = true;
}

void ConfigDialog::OnAxisConfigSelect(wxCommandEvent&)
{
    // The gantry list comes first, because ApplyAxisConfiguration reads its selection. That call
    // in turn sets m_customAxes, on which the warning below depends.
    FillGantryModes();
    ApplyAxisConfiguration();
    m_modified = true;
    FillInputList();
    if (m_customAxes)
        Message(_("Caution! Custom axis configurations are for experts only. Use this only\nif you know well what "
                  "you do. There is no guarantee that all possible\nconfigurations will actually work. Carefully "
                  "test all axes after any\nchange whether the motion is as expected."),
                _("Custom Axis Configuration"), wxOK | wxCENTRE);
}

void ConfigDialog::OnGantrySelect(wxCommandEvent&)
{
    // The page first, so that nothing typed there is lost by the reload.
    StoreAxisPage();
    ApplyAxisConfiguration();
    LoadAxisPage();
    m_modified = true;
    FillInputList();
}

// Loads the four corner pictures so that a picture's position in the image list equals its
// OrientXY value.
void ConfigDialog::CreateOriginPictures()
{
    // wxImage can read PNG files only once a handler is registered; if one is found, nothing is
    // added again.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    m_originImages = std::make_unique<wxImageList>(32, 32, true, 4);
    for (const char* file : kOriginPictures) {
        wxImage image;
        {
            // Silences wxWidgets' own error messages until the end of this block; a failure goes
            // to the log through LogMessage instead.
            wxLogNull quiet;
            const wxString path = wxFileName(Paths::GetImagesDir(), file).GetFullPath();
            if (!wxFileName::FileExists(path) || !image.LoadFile(path, wxBITMAP_TYPE_PNG))
                LogMessage(0x80, "origin picture missing: %s", file);
        }
        // A missing, unreadable or wrongly sized picture is replaced by a white one. Leaving it
        // out would shift the later pictures to the wrong orientation, and the list was made for
        // 32 by 32 pixels.
        if (!image.IsOk() || image.GetWidth() != 32 || image.GetHeight() != 32) {
            image.Create(32, 32);
            image.SetRGB(wxRect(0, 0, 32, 32), 255, 255, 255);
        }
        m_originImages->Add(wxBitmap(image));
    }
}

// Sets the picture and the button together. SetValue on a radio button sends no event, so the call
// from OnOriginSelect does not come back to it.
void ConfigDialog::ShowOrigin(int orient)
{
    if (orient < 0 || orient > 3)
        return; // the layout's choice stays
    m_originPicture->SetBitmap(m_originImages->GetBitmap(orient));
    m_originButtons[size_t(orient)]->SetValue(true);
}

void ConfigDialog::OnOriginSelect(wxCommandEvent& event)
{
    for (int orient = 0; orient < 4; ++orient)
        if (m_originButtons[size_t(orient)] == event.GetEventObject()) {
            // Stored at once, as ApplyChanges does not read these buttons; the value goes live
            // with the rest of the working copy.
            m_machineParams.OrientXY = orient;
            ShowOrigin(orient);
        }
    m_modified = true;
}

// The axis page is stored while BacklashEna still holds the old mode and loaded again under the
// new one, so values typed there are taken over before the reload.
void ConfigDialog::OnBacklashSelect(wxCommandEvent&)
{
    StoreAxisPage();
    m_machineParams.BacklashEna = std::max(0, m_backlashChoice->GetSelection());
    LoadAxisPage();
    m_modified = true;
}
