/*
 * Shows one motor channel's compensation table as a grid and a chart and passes the operator's
 * edits on to the table. An editing handler first changes the table or a switch, then calls
 * FillGrid to copy the table into the cells and UpdateCheck to build it and redraw the chart.
 * Where UpdateCheckBoxes is called as well, it comes before these two: it sets m_editor.backlash,
 * which decides the grid's columns, and UpdateCheck may clear the mapping box afterwards. The
 * table, not the grid, is the master copy; a row being added stays out of it until its cells are
 * entered.
 */
#include "gui/settings/spindlemapdialog.h"

#include "config/messages.h"
#include "gui/settings/plotwindow.h"
#include "machine/axisconfig.h"
#include "realmachine/spindlemapping.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

using spindlemap::Cells;

// The interpolated deviation of a built table: DriveToDisplay(x) - x over
// the table's range and deviations; a flat line at 0 without a table.
class SpindleMapDialog::PlotFX : public PlotFunction {
public:
    void SetMapping(const SpindleMapping* mapping, bool forward)
    {
        m_mapping = mapping;
        m_forward = forward;
    }
    const SpindleMapping* GetMapping() const { return m_mapping; }
    double GetY(double x) const override { return m_mapping ? m_mapping->DriveToDisplay(x, m_forward) - x : 0; }
    double GetMinX() const override { return m_mapping ? m_mapping->GetRangeStart() : 0; }
    double GetMaxX() const override { return m_mapping ? m_mapping->GetRangeEnd() : 0; }
    double GetMinY() const override { return m_mapping ? m_mapping->GetMinDeviation() : 0; }
    double GetMaxY() const override { return m_mapping ? m_mapping->GetMaxDeviation() : 0; }

private:
    const SpindleMapping* m_mapping = nullptr; // not owned
    bool m_forward = false;
};

namespace {
const wxColour kForwardColour(0, 255, 0);
const wxColour kBackwardColour(255, 0, 0);
constexpr int kPointPenWidth = 5;
} // namespace

// Builds the controls, binds the handlers and then loads the first axis. The chart layers have to
// exist by that time, since UpdateCheck writes to them.
SpindleMapDialog::SpindleMapDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("Spindle Mapping"), pos, size,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "SpindleMapDialog")
{
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, _("Axis")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_axisChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                wxDefaultValidator, "ID_CHOICE1");
    row->Add(m_axisChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_mappingBox = new wxCheckBox(this, wxID_ANY, _("Enable mapping"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "ID_CHECKBOX1");
    row->Add(m_mappingBox, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_backlashBox = new wxCheckBox(this, wxID_ANY, _("Enable backlash"), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "ID_CHECKBOX2");
    row->Add(m_backlashBox, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->AddStretchSpacer();
    m_allAxesBox = new wxCheckBox(this, wxID_ANY, _("Enable all axes"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "ID_CHECKBOX3");
    row->Add(m_allAxesBox, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    top->Add(row, 0, wxEXPAND);

    m_chart = new PlotWindow(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(520, 200)));
    m_chart->SetToolTip(_("right-drag to pan, ctrl-wheel to zoom, right-click for menu"));
    top->Add(m_chart, 2, wxEXPAND | wxALL, 5);

    m_errorLine = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT2");
    m_errorLine->SetForegroundColour(*wxRED);
    top->Add(m_errorLine, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

    auto* gridRow = new wxBoxSizer(wxHORIZONTAL);
    m_grid = new wxGrid(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, "ID_GRID1");
    // The grid starts with the nominal and forward columns; FillGrid appends the other two when
    // backward positions are shown. Selection is by whole rows because OnRemove asks the grid for
    // its selected rows.
    m_grid->CreateGrid(0, 2, wxGrid::wxGridSelectRows);
    m_grid->EnableEditing(true);
    m_grid->EnableGridLines(true);
    m_grid->SetColLabelValue(spindlemap::ColNominal, _("Nominal Pos"));
    m_grid->SetColLabelValue(spindlemap::ColForward, _("Actual Pos forw."));
    m_grid->SetRowLabelSize(ConvertDialogToPixels(wxSize(15, 0)).x);
    m_grid->SetColLabelSize(ConvertDialogToPixels(wxSize(0, 10)).y);
    m_grid->SetMinSize(wxSize(-1, ConvertDialogToPixels(wxSize(0, 120)).y));
    m_grid->SetDefaultEditor(new wxGridCellFloatEditor(-1, 3, wxGRID_FLOAT_FORMAT_FIXED));
    for (int c = 0; c < 2; ++c) {
        m_grid->SetColFormatFloat(c, -1, 6);
        m_grid->SetColSize(c, ConvertDialogToPixels(wxSize(c == 0 ? 60 : 80, 0)).x);
    }
    gridRow->Add(m_grid, 1, wxEXPAND | wxALL, 5);
    auto* csv = new wxBoxSizer(wxVERTICAL);
    auto* importButton = new wxButton(this, wxID_ANY, _("Import CSV"), wxDefaultPosition, wxDefaultSize, 0,
                                      wxDefaultValidator, "ID_BUTTON4");
    auto* exportButton = new wxButton(this, wxID_ANY, _("Export CSV"), wxDefaultPosition, wxDefaultSize, 0,
                                      wxDefaultValidator, "ID_BUTTON5");
    csv->Add(importButton, 0, wxEXPAND | wxALL, 5);
    csv->Add(exportButton, 0, wxEXPAND | wxALL, 5);
    gridRow->Add(csv, 0, wxALIGN_TOP);
    top->Add(gridRow, 3, wxEXPAND);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    auto* addButton =
        new wxButton(this, wxID_ANY, _("Add"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON1");
    m_removeButton = new wxButton(this, wxID_ANY, _("Remove"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "ID_BUTTON2");
    m_removeButton->Disable();
    auto* clearButton = new wxButton(this, wxID_ANY, _("Clear all"), wxDefaultPosition, wxDefaultSize, 0,
                                     wxDefaultValidator, "ID_BUTTON3");
    bottom->Add(addButton, 0, wxALL, 5);
    bottom->Add(m_removeButton, 0, wxALL, 5);
    bottom->Add(clearButton, 0, wxALL, 5);
    bottom->AddStretchSpacer();
    bottom->Add(new wxButton(this, wxID_OK, _("Save")), 0, wxALL, 5);
    bottom->Add(new wxButton(this, wxID_CANCEL), 0, wxALL, 5);
    top->Add(bottom, 0, wxEXPAND);
    SetSizerAndFit(top);

    m_importDialog.Define(this, [](wxWindow* owner) {
        return new wxFileDialog(owner, _("Import Spindle map"), wxString(), wxString(), "*.csv",
                                wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    });
    m_exportDialog.Define(this, [](wxWindow* owner) {
        return new wxFileDialog(owner, _("Export Spindle map"), wxString(), wxString(), "*.csv",
                                wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    });

    m_axisChoice->Bind(wxEVT_CHOICE, &SpindleMapDialog::OnAxisSelected, this);
    m_mappingBox->Bind(wxEVT_CHECKBOX, &SpindleMapDialog::OnEnableMapping, this);
    m_backlashBox->Bind(wxEVT_CHECKBOX, &SpindleMapDialog::OnEnableBacklash, this);
    m_allAxesBox->Bind(wxEVT_CHECKBOX, &SpindleMapDialog::OnEnableAllAxes, this);
    m_grid->Bind(wxEVT_GRID_CELL_CHANGED, &SpindleMapDialog::OnCellChanged, this);
    m_grid->Bind(wxEVT_GRID_SELECT_CELL, &SpindleMapDialog::OnCellSelected, this);
    importButton->Bind(wxEVT_BUTTON, &SpindleMapDialog::OnImportCsv, this);
    exportButton->Bind(wxEVT_BUTTON, &SpindleMapDialog::OnExportCsv, this);
    addButton->Bind(wxEVT_BUTTON, &SpindleMapDialog::OnAdd, this);
    m_removeButton->Bind(wxEVT_BUTTON, &SpindleMapDialog::OnRemove, this);
    clearButton->Bind(wxEVT_BUTTON, &SpindleMapDialog::OnClearAll, this);

    m_editor.backlash = false;
    FillAxisChoice();
    m_axisChoice->SetSelection(0);

    m_chart->AddLayer(new PlotScaleX("NomPos"));
    m_chart->AddLayer(new PlotScaleY("delta"));
    m_chart->Fit();
    m_forwardPoints = new PlotPoints;
    m_backwardPoints = new PlotPoints;
    m_forwardCurve = new PlotFX;
    m_backwardCurve = new PlotFX;
    m_chart->AddLayer(m_forwardPoints);
    m_chart->AddLayer(m_backwardPoints);
    m_chart->AddLayer(m_forwardCurve);
    m_chart->AddLayer(m_backwardCurve);

    SelectAxis();
    UpdateCheckBoxes();
    FillGrid();
    UpdateCheck();
    m_chart->Fit();
    m_removeButton->Disable();
    Centre();
}

SpindleMapDialog::~SpindleMapDialog() = default;

bool SpindleMapDialog::HasChannels() { return !spindlemap::ChannelEntries(GetAxisConfig()).empty(); }

// Rebuilds the choice and m_channels side by side: entry i of the choice stands for channel
// m_channels[i]. Channels that drive no axis are left out, so with channels 0 and 2 in use, entry
// 1 is channel 2.
void SpindleMapDialog::FillAxisChoice()
{
    m_axisChoice->Clear();
    m_channels.clear();
    for (const spindlemap::ChannelEntry& e : spindlemap::ChannelEntries(GetAxisConfig())) {
        m_axisChoice->Append(e.label);
        m_channels.push_back(e.channel);
    }
}

// No selection counts as the first entry, and an empty list as channel 0. SetChannel also forgets
// a row that was being added, so the grid has to be refilled after this.
void SpindleMapDialog::SelectAxis()
{
    int sel = m_axisChoice->GetSelection();
    if (sel < 0 || sel >= static_cast<int>(m_channels.size()))
        sel = 0;
    m_editor.SetChannel(m_channels.empty() ? 0 : m_channels[sel], GetAxisConfig());
}

// Takes the boxes from the stored switches, not the other way round, so a handler has to store the
// operator's click before it calls this, or the click is lost. The backward columns follow the
// global compensation switch here.
void SpindleMapDialog::UpdateCheckBoxes()
{
    m_allAxesBox->SetValue(IsSpindleMappingEnabled());
    m_mappingBox->SetValue(m_editor.Map().IsMappingEnabled());
    m_editor.backlash = IsBacklashCompEnabled();
    m_backlashBox->SetValue(m_editor.backlash);
}

// Matches the columns to m_editor.backlash and writes every point anew. This is more than display:
// Fill resets a table with fewer than two points and forgets a row being added, whose cells
// disappear with the old rows.
void SpindleMapDialog::FillGrid()
{
    const bool backlash = m_editor.backlash;
    if (backlash && m_grid->GetNumberCols() <= 3) {
        m_grid->AppendCols(4 - m_grid->GetNumberCols());
        m_grid->SetColLabelValue(spindlemap::ColBackward, _("Actual Pos backw."));
        m_grid->SetColLabelValue(spindlemap::ColBacklash, _("Backlash"));
        for (int c : {spindlemap::ColBackward, spindlemap::ColBacklash}) {
            m_grid->SetColFormatFloat(c, -1, 6);
            m_grid->SetColSize(c, ConvertDialogToPixels(wxSize(c == spindlemap::ColBackward ? 80 : 60, 0)).x);
        }
        GetSizer()->SetSizeHints(this);
    } else if (!backlash && m_grid->GetNumberCols() > 2) {
        m_grid->DeleteCols(2, m_grid->GetNumberCols() - 2);
    }
    const std::vector<Cells> rows = m_editor.Fill();
    // The grid moves its cursor while it is refilled: that selects no cell.
    m_filling = true;
    m_grid->BeginBatch();
    if (m_grid->GetNumberRows() > 0)
        m_grid->DeleteRows(0, m_grid->GetNumberRows());
    m_grid->AppendRows(static_cast<int>(rows.size()));
    const int cols = m_grid->GetNumberCols();
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < cols; ++c)
            m_grid->SetCellValue(static_cast<int>(r), c, rows[r][c]);
    m_grid->EndBatch();
    m_filling = false;
}

// Plots each point's deviation from its nominal position, then checks the table and sets curves,
// error line and mapping box by the result. A point with nominal 100, forward 100.02 and backward
// 100.05 is drawn at 0.02 in the forward layer and, with compensation on, at 0.05 in the backward
// one.
void SpindleMapDialog::UpdateCheck()
{
    SpindleMapping& map = m_editor.Map();
    const int n = map.GetPointCount();
    m_plotX.assign(n, 0.0);
    m_plotY.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
        double p[3] = {0, 0, 0};
        map.GetPoint(i, p);
        m_plotX[i] = p[0];
        m_plotY[i] = p[1] - p[0];
    }
    m_forwardPoints->SetData(m_plotX, m_plotY);
    // With compensation off m_plotY is left as it is, so both layers get the same forward
    // deviations in the same black.
    if (IsBacklashCompEnabled()) {
        m_forwardPoints->SetPen(wxPen(kForwardColour, kPointPenWidth, wxPENSTYLE_SOLID));
        m_backwardPoints->SetPen(wxPen(kBackwardColour, kPointPenWidth, wxPENSTYLE_SOLID));
        for (int i = 0; i < n; ++i) {
            double p[3] = {0, 0, 0};
            map.GetPoint(i, p);
            m_plotY[i] = p[2] - p[0];
        }
    } else {
        m_forwardPoints->SetPen(wxPen(*wxBLACK, kPointPenWidth, wxPENSTYLE_SOLID));
        m_backwardPoints->SetPen(wxPen(*wxBLACK, kPointPenWidth, wxPENSTYLE_SOLID));
    }
    m_backwardPoints->SetData(m_plotX, m_plotY);

    m_valid = m_editor.Check();
    m_forwardCurve->SetMapping(m_valid ? &map : nullptr, true);
    m_backwardCurve->SetMapping(m_valid ? &map : nullptr, false);
    m_chart->Refresh(false);

    if (m_valid) {
        m_errorLine->SetLabel(wxString());
    } else {
        // Clears the box only; the table's own flag is not written here, and the next
        // UpdateCheckBoxes reads that flag again.
        m_mappingBox->SetValue(false);
        m_errorLine->SetLabel(m_editor.ErrorText(SelectedLabel()));
    }
}

const SpindleMapping* SpindleMapDialog::GetCurveMapping(bool forward) const
{
    return (forward ? m_forwardCurve : m_backwardCurve)->GetMapping();
}

wxString SpindleMapDialog::SelectedLabel() const
{
    const int sel = m_axisChoice->GetSelection();
    return sel >= 0 ? m_axisChoice->GetString(sel) : wxString("X");
}

// Columns that the grid does not show stay empty strings in the result; the test against 4 keeps
// the index within the four cells of a row.
Cells SpindleMapDialog::RowCells(int row) const
{
    Cells cells;
    for (int c = 0; c < m_grid->GetNumberCols() && c < 4; ++c)
        cells[c] = m_grid->GetCellValue(row, c);
    return cells;
}

wxString SpindleMapDialog::RunFileDialog(wxFileDialog& dialog)
{
    wxString path;
    if (runFileDialog)
        return runFileDialog(dialog, path) == wxID_OK ? path : wxString();
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

// --- handlers --------------------------------------------------------------------

void SpindleMapDialog::OnAxisSelected(wxCommandEvent&)
{
    // The order matters: the channel decides which table the boxes read, the boxes set
    // m_editor.backlash, that decides the columns, and the check needs the table that FillGrid may
    // have had to reset.
    SelectAxis();
    UpdateCheckBoxes();
    FillGrid();
    UpdateCheck();
    // Another axis can have other limits, so the view is fitted again. The handlers for edits
    // leave this out, so they do not ask for a new zoom.
    m_chart->Fit();
}

void SpindleMapDialog::OnEnableMapping(wxCommandEvent&)
{
    // Stored first, because UpdateCheckBoxes sets the box from the table. If the check then fails,
    // UpdateCheck clears the box again.
    m_editor.Map().SetMappingEnabled(m_mappingBox->GetValue());
    UpdateCheckBoxes();
    FillGrid();
    UpdateCheck();
}

void SpindleMapDialog::OnEnableBacklash(wxCommandEvent&)
{
    // Both copies are needed: FillGrid goes by m_editor.backlash, while UpdateCheck asks the
    // global switch for its colours and backward points.
    m_editor.backlash = m_backlashBox->GetValue();
    EnableBacklashComp(m_editor.backlash);
    FillGrid();
    UpdateCheck();
}

void SpindleMapDialog::OnEnableAllAxes(wxCommandEvent&)
{
    EnableSpindleMapping(m_allAxesBox->GetValue());
    UpdateCheckBoxes();
}

// The editor decides what an edit means, and this carries out its answer. It may ask for a refill
// with the cursor moved, for a new text in one partner cell, for a check, or for nothing while a
// new row is incomplete.
void SpindleMapDialog::OnCellChanged(wxGridEvent& event)
{
    const int row = event.GetRow(), column = event.GetCol();
    m_editor.backlash = m_backlashBox->GetValue();
    const spindlemap::Editor::Change change = m_editor.CellChanged(row, column, RowCells(row));
    if (change.refill) {
        FillGrid();
        // The refill may have moved the edited point to another row; the cursor goes with it and
        // stays in the same column.
        if (change.cursorRow >= 0 && change.cursorRow < m_grid->GetNumberRows())
            m_grid->SetGridCursor(change.cursorRow, column);
    }
    // The partner cell is written directly, for example the backlash after a new backward
    // position. The test skips it when the grid does not show that column.
    if (change.setColumn >= 0 && change.setColumn < m_grid->GetNumberCols())
        m_grid->SetCellValue(row, change.setColumn, change.setText);
    if (change.check)
        UpdateCheck();
}

void SpindleMapDialog::EnterCell(int row, int column, const wxString& text)
{
    m_grid->SetCellValue(row, column, text);
    // SetCellValue raises no cell-changed event, so one is made up here and handed straight to the
    // handler.
    wxGridEvent event(m_grid->GetId(), wxEVT_GRID_CELL_CHANGED, m_grid, row, column);
    OnCellChanged(event);
}

void SpindleMapDialog::OnCellSelected(wxGridEvent& event)
{
    if (!m_filling)
        m_removeButton->Enable();
    event.Skip();
}

void SpindleMapDialog::OnImportCsv(wxCommandEvent&)
{
    const wxString path = RunFileDialog(*m_importDialog);
    if (path.empty())
        return;
    wxString error;
    // A failed import leaves the table unchanged, so the message is enough and grid and chart are
    // not redone.
    if (!m_editor.ImportCsv(path, error)) {
        ShowMessageBox(error, _("Import Spindle map"), wxOK | wxICON_ERROR);
        return;
    }
    // The boxes follow the imported table: backward columns as the file
    // had them, compensation off until it is switched on again.
    m_backlashBox->SetValue(m_editor.backlash);
    m_mappingBox->SetValue(m_editor.Map().IsMappingEnabled());
    FillGrid();
    UpdateCheck();
}

void SpindleMapDialog::OnExportCsv(wxCommandEvent&)
{
    const wxString path = RunFileDialog(*m_exportDialog);
    if (path.empty())
        return;
    wxString error;
    // Writes the stored points, not the grid's texts, so a row still being added is not in the
    // file.
    if (!m_editor.ExportCsv(path, error))
        ShowMessageBox(error, _("Export Spindle map"), wxOK | wxICON_ERROR);
}

void SpindleMapDialog::OnAdd(wxCommandEvent&)
{
    // A second press returns the row already waiting: with 5 points the first press gives row 5
    // and appends one grid row, the next finds 6 rows, gets 5 again and only moves the cursor
    // there. The table gets its point in OnCellChanged once the row is complete.
    const int row = m_editor.Add(m_grid->GetNumberRows());
    if (row >= m_grid->GetNumberRows())
        m_grid->AppendRows(row - m_grid->GetNumberRows() + 1);
    m_grid->SetGridCursor(row, 0);
    m_grid->SelectRow(row);
}

void SpindleMapDialog::OnRemove(wxCommandEvent&)
{
    // Switched off at once, since with no whole row selected the handler ends below; the next
    // chosen cell switches it on again.
    m_removeButton->Disable();
    const wxArrayInt selected = m_grid->GetSelectedRows();
    std::vector<int> rows(selected.begin(), selected.end());
    if (!m_editor.Remove(rows))
        return;
    FillGrid();
    UpdateCheck();
    m_removeButton->Disable();
}

void SpindleMapDialog::OnClearAll(wxCommandEvent&)
{
    if (ShowMessageBox(_("Are you really sure that you want to\nerase all data from the compensation table?"),
                       _("Clear Table Data"), wxYES_NO | wxICON_QUESTION) != wxYES)
        return;
    // The table does not stay empty: FillGrid has it reset to the axis's two end points with no
    // deviation.
    m_editor.Map().Clear();
    FillGrid();
    UpdateCheck();
}
