// What the lead-screw mapping dialog does to the nine global maps, without
// a window: the list of motor channels to offer, the grid's rows as texts,
// the edits of a cell, the new row, removal, the check and its error text,
// and the CSV files of one channel's map.  The dialog shows what this gives
// and hands its cell texts in.
//
// Every edit changes the global map of the current channel at once (the
// main window keeps or reloads the maps after the dialog).  Positions are in
// the axis's length unit.  GUI thread only, while the machine is idle.
#pragma once
#include <wx/string.h>

#include <array>
#include <string>
#include <vector>

class AxisConfig;
class SpindleMapping;

namespace spindlemap {

// One entry of the axis choice: its label ("X", "X1", "X2", ...) and motor
// channel.
struct ChannelEntry {
    wxString label;
    int channel;
};
// Every motor channel 0..8 that drives an axis, in channel order; channels
// that drive none are skipped (a later channel is still offered: the
// compensation uses its table like any other active channel's, so its
// table must be reachable).  The two
// motors of a gantry axis are "<letter>1" (its first motor) and
// "<letter>2".
std::vector<ChannelEntry> ChannelEntries(const AxisConfig& config);

// Grid columns.
enum Column { ColNominal = 0, ColForward = 1, ColBackward = 2, ColBacklash = 3 };
using Cells = std::array<wxString, 4>;

// A cell's text: six decimals, the locale's decimal separator.
wxString FormatCellValue(double value);

// The reason text of a check code 1..5 (untranslated key); empty for others.
const char* CheckReason(int code);

// --- CSV files: "nominal;forward[;backward]" per line, CR LF -------------------
// Takes the text before the first ';' as the field and leaves the rest
// after it in `line`; true when the field is a number.
bool ReadCsvField(wxString& line, double& value);
// Appends ';' (unless the line is empty) and the number: '.' as decimal
// point, up to nine decimals, trailing zeros cut but one kept.
void AppendCsvField(wxString& line, double value);
// The lines of the map, two fields each or three with `backlash`.
std::string CsvText(const SpindleMapping& map, bool backlash);
struct CsvPoints {
    std::vector<std::array<double, 3>> points; // in file order
    bool backlash = false;                     // a third field differed
};
// Lines that do not begin with two numbers are skipped; a third field that
// is not a number counts as missing.
CsvPoints ParseCsv(const wxString& text);

class Editor {
public:
    // Shows `channel` (0..8) of `config`; the range is the travel of its
    // axis in the global machine parameters.  Ends a new row.
    void SetChannel(int channel, const AxisConfig& config);
    int GetChannel() const { return m_channel; }
    SpindleMapping& Map() const;
    double RangeMin() const { return m_min; }
    double RangeMax() const { return m_max; }

    // The backward columns are shown and used.
    bool backlash = false;

    // The grid's rows after a refill: the map's points in order (the two
    // default points of the travel first when the map holds fewer than two).
    // An unfinished new row ends.
    std::vector<Cells> Fill();
    // Clears the map (compensation and backlash off) and puts in the two
    // default points.
    void ResetTable();
    // The point a row's texts stand for.
    void ReadRow(const Cells& cells, double p[3], bool fromBacklashColumn) const;

    // The new row: Add appends it behind `gridRows` rows (or keeps the one
    // there) and returns its row.
    int Add(int gridRows);
    bool HasNewRow() const { return m_newRow >= 0; }
    int NewRow() const { return m_newRow; }
    int NewRowMissing() const { return m_newRowMissing; }

    // What the grid must do after a cell change.
    struct Change {
        bool refill = false;  // Fill again
        int cursorRow = -1;   // then put the cursor there (column of the change)
        int setColumn = -1;   // write `setText` into this column of the row
        wxString setText;
        bool check = false;   // run Check
    };
    Change CellChanged(int row, int column, const Cells& cells);
    // Removes the points of the rows (any order; the new row has none).
    // False when no row is given.
    bool Remove(std::vector<int> rows);

    // Builds the map against the travel; the result is kept.
    bool Check();
    bool IsValid() const { return m_valid; }
    // "Error: <reason> at <axis>=<position>" (translated), empty when valid.
    wxString ErrorText(const wxString& axisLabel) const;

    // Replaces the map by the file's points (compensation and backlash off,
    // `backlash` from the file).  A file that cannot be read, or gives fewer
    // than two points, changes nothing; false with `error` then.
    bool ImportCsv(const wxString& path, wxString& error);
    // Writes the map into the file, replacing it as a whole (a failure
    // leaves the old file); false with `error`.
    bool ExportCsv(const wxString& path, wxString& error) const;

private:
    int m_channel = 0;
    double m_min = 0, m_max = 0;
    int m_newRow = -1;
    int m_newRowMissing = 0;
    bool m_valid = false;
};

} // namespace spindlemap
