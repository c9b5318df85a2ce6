/*
 * Turns one channel's compensation table into grid texts and back, and reads and writes it as CSV.
 * The points live in the table that Map returns; the Editor holds the channel, the axis limits,
 * whether backward positions are shown, the result of the last check and the state of a row being
 * added. SetChannel comes first, Fill gives the rows to show, and CellChanged takes each edit and
 * answers what the grid has to update. Check then builds the table, and ErrorText tells why that
 * failed.
 */
#include "gui/settings/spindlemapeditor.h"

#include "config/axisnames.h"
#include "config/formatting.h"
#include "machine/axisconfig.h"
#include "machine/machineparams.h"
#include "machine/textfileio.h"
#include "realmachine/spindlemapping.h"

#include <wx/intl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace spindlemap {

// Lists the channels that drive an axis, in channel order. An axis with a slave channel gets
// numbered labels: if channels 1 and 3 both drive Y and 3 is the slave, the entries read Y1 and
// Y2.
std::vector<ChannelEntry> ChannelEntries(const AxisConfig& config)
{
    std::vector<ChannelEntry> entries;
    for (int c = 0; c < NumChannels; ++c) {
        const int axis = config.AxisOfChannel(c);
        if (axis < 0)
            continue;
        const int name = config.NameOfChannel(c);
        wxString label = AxisNameTable[name >= 0 && name < NumAxisNames ? name : 0];
        if (config.SlaveChannel(axis) >= 0)
            label += config.IsSlaveChannel(c) ? "2" : "1";
        entries.push_back({label, c});
    }
    return entries;
}

wxString FormatCellValue(double value) { return wxString::Format("%1.6f", value); }

const char* CheckReason(int code)
{
    switch (code) {
    case SpindleMapping::CheckNotIncreasing:
        return "function is not monotonically increasing";
    case SpindleMapping::CheckDeviation:
        return "position deviation too high (>1%)";
    case SpindleMapping::CheckSlope:
        return "velocity continuity problem";
    case SpindleMapping::CheckRange:
        return "range does not match axis stroke";
    case SpindleMapping::CheckBacklash:
        return "backlash too high or negative";
    default:
        return "";
    }
}

// --- CSV ---------------------------------------------------------------------------

bool ReadCsvField(wxString& line, double& value)
{
    // The first field is cut off the line even when it cannot be read: "1.5;1.6" gives 1.5 and
    // leaves "1.6". On failure value keeps what it held.
    wxString field;
    const int at = line.Find(';');
    if (at == wxNOT_FOUND) {
        field = line;
        line.clear();
    } else {
        field = line.Left(at);
        line = line.Mid(at + 1);
    }
    double v = 0;
    // "inf" and "nan" are numbers to the reader, not positions on an axis.
    if (!TryParseDouble(field, &v) || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

void AppendCsvField(wxString& line, double value)
{
    if (!line.empty())
        line += ';';
    line += FormatFixed(value, 9, true);
}

std::string CsvText(const SpindleMapping& map, bool backlash)
{
    std::string text;
    for (int i = 0; i < map.GetPointCount(); ++i) {
        double p[3] = {0, 0, 0};
        map.GetPoint(i, p);
        wxString line;
        AppendCsvField(line, p[0]);
        AppendCsvField(line, p[1]);
        if (backlash)
            AppendCsvField(line, p[2]);
        text += line.ToStdString() + "\r\n";
    }
    return text;
}

CsvPoints ParseCsv(const wxString& text)
{
    CsvPoints out;
    for (wxString line : SplitLines(text)) {
        double nominal = 0, forward = 0, backward = 0;
        // Lines that do not begin with two numbers, such as headings, are skipped without an
        // error; ImportCsv counts what is left.
        if (!ReadCsvField(line, nominal) || !ReadCsvField(line, forward))
            continue;
        double third = 0;
        // A third field that is missing or equal to the forward position is not backlash.
        // "10;10.02;10.05" gives the backward position 10.05 and turns the flag on for the whole
        // file; "10;10.02" gives 10.02 for both directions.
        if (ReadCsvField(line, third) && !(std::fabs(third - forward) < DBL_EPSILON)) {
            out.backlash = true;
            backward = third;
        } else {
            backward = forward;
        }
        out.points.push_back({nominal, forward, backward});
    }
    return out;
}

// --- the editor ----------------------------------------------------------------------

void Editor::SetChannel(int channel, const AxisConfig& config)
{
    m_channel = std::clamp(channel, 0, NumSpindleMappings - 1);
    const int axis = config.AxisOfChannel(m_channel);
    const MachineParams& mp = GetMachineParams();
    // The axis limits are the range that Check builds over and the end points that ResetTable
    // sets.
    if (axis >= 0 && axis < NumChannels) {
        m_min = mp.Axis[axis].MinPosition;
        m_max = mp.Axis[axis].MaxPosition;
    } else {
        m_min = m_max = 0;
    }
    m_newRow = -1;
    m_newRowMissing = 0;
}

SpindleMapping& Editor::Map() const { return GetSpindleMapping(m_channel); }

void Editor::ResetTable()
{
    SpindleMapping& map = Map();
    map.Clear();
    // Two points without deviation: limits of -10 and 200 give -10 and 200 in all three positions.
    const double lo[3] = {m_min, m_min, m_min};
    const double hi[3] = {m_max, m_max, m_max};
    map.AddPoint(lo);
    map.AddPoint(hi);
    m_newRow = -1;
    m_newRowMissing = 0;
}

std::vector<Cells> Editor::Fill()
{
    m_newRow = -1;
    m_newRowMissing = 0;
    SpindleMapping& map = Map();
    if (map.GetPointCount() < 2)
        ResetTable();
    std::vector<Cells> rows(map.GetPointCount());
    for (int i = 0; i < map.GetPointCount(); ++i) {
        double p[3] = {0, 0, 0};
        map.GetPoint(i, p);
        rows[i][ColNominal] = FormatCellValue(p[0]);
        rows[i][ColForward] = FormatCellValue(p[1]);
        if (backlash) {
            rows[i][ColBackward] = FormatCellValue(p[2]);
            rows[i][ColBacklash] = FormatCellValue(p[2] - p[1]);
        }
    }
    return rows;
}

namespace {
// A cell's position: "nan" and "inf" are numbers to the parser but no
// positions; they read as 0, as any text that is no number.
double CellNumber(const wxString& text)
{
    const double v = ParseDouble(text);
    return std::isfinite(v) ? v : 0.0;
}
} // namespace

void Editor::ReadRow(const Cells& cells, double p[3], bool fromBacklashColumn) const
{
    p[0] = CellNumber(cells[ColNominal]);
    p[1] = CellNumber(cells[ColForward]);
    if (fromBacklashColumn)
        p[2] = p[1] + std::max(0.0, CellNumber(cells[ColBacklash]));
    else
        p[2] = backlash ? CellNumber(cells[ColBackward]) : p[1];
}

int Editor::Add(int gridRows)
{
    if (m_newRow < 0) {
        // One bit for each column still to be entered: 3 is nominal and forward, 7 adds backward.
        // The backlash column is not waited for.
        m_newRowMissing = backlash ? 7 : 3;
        m_newRow = gridRows;
    }
    return m_newRow;
}

Editor::Change Editor::CellChanged(int row, int column, const Cells& cells)
{
    Change change;
    SpindleMapping& map = Map();
    if (row >= 0 && row == m_newRow) {
        // With backward columns, entering nominal, forward and backward in turn takes the mask
        // from 7 to 6, 4 and 0; only then does the point enter the table.
        m_newRowMissing &= ~(1 << column);
        if (m_newRowMissing != 0)
            return change;
        double p[3];
        ReadRow(cells, p, false);
        map.AddPoint(p);
        m_newRow = -1;
        change.refill = true;
        change.check = true;
        return change;
    }
    if (row < 0 || row >= map.GetPointCount())
        return change;
    double p[3];
    if (column == ColNominal) {
        double stored[3] = {0, 0, 0};
        map.GetPoint(row, stored);
        ReadRow(cells, p, false);
        if (p[0] != stored[0]) {
            // A changed nominal position may belong in another row, so the point is taken out and
            // added again, and the row it lands in goes back for the cursor.
            map.RemovePoint(row);
            change.cursorRow = map.AddPoint(p);
            change.refill = true;
        }
    } else if (column == ColBacklash) {
        ReadRow(cells, p, true);
        map.SetPoint(row, p);
        change.setColumn = ColBackward;
        change.setText = FormatCellValue(p[2]);
    } else {
        ReadRow(cells, p, false);
        if (backlash) {
            // Forward 10.03 against backward 10.05 shows a backlash of 0.02; the backward position
            // stays as entered when forward changes.
            change.setColumn = ColBacklash;
            change.setText = FormatCellValue(p[2] - p[1]);
        }
        map.SetPoint(row, p);
    }
    change.check = true;
    return change;
}

bool Editor::Remove(std::vector<int> rows)
{
    if (rows.empty())
        return false;
    SpindleMapping& map = Map();
    std::sort(rows.begin(), rows.end());
    // A row listed twice would otherwise take the following point with it.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the last row on, so that every row removes its own point.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it != m_newRow && *it >= 0 && *it < map.GetPointCount())
            map.RemovePoint(*it);
    return true;
}

bool Editor::Check()
{
    // The result is kept because ErrorText goes by the last check.
    m_valid = Map().Build(m_min, m_max);
    return m_valid;
}

wxString Editor::ErrorText(const wxString& axisLabel) const
{
    if (m_valid)
        return wxString();
    const SpindleMapping& map = Map();
    return wxGetTranslation("Error: ") + wxGetTranslation(CheckReason(map.GetCheckCode())) +
           wxString::Format(wxGetTranslation(" at %s=%1.3f"), axisLabel.empty() ? wxString("X") : axisLabel,
                            map.GetCheckPosition());
}

bool Editor::ImportCsv(const wxString& path, wxString& error)
{
    wxString text;
    if (!ReadTextFileAuto(path, text)) {
        error = wxString::Format(_("The file %s could not be read."), path);
        return false;
    }
    const CsvPoints read = ParseCsv(text);
    if (read.points.size() < 2) {
        error = wxString::Format(_("The file %s holds fewer than two points (nominal;actual per line).\n"
                                   "The table is left as it was."),
                                 path);
        return false;
    }
    SpindleMapping& map = Map();
    // The table is cleared only after the file has been read and found to hold at least two
    // points, so a failed import changes nothing.
    map.Clear();
    backlash = read.backlash;
    for (const auto& p : read.points)
        map.AddPoint(p.data());
    // The global switch follows the file too, so that the compensation agrees with the columns
    // shown.
    EnableBacklashComp(backlash);
    return true;
}

bool Editor::ExportCsv(const wxString& path, wxString& error) const
{
    if (WriteFileReplacing(path, CsvText(Map(), backlash)))
        return true;
    error = wxString::Format(_("The file %s could not be written."), path);
    return false;
}

} // namespace spindlemap
