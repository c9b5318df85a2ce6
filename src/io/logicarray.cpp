/*
 * Reads logic cells from text lines, writes them back and keeps the net bits they work on. Loading
 * parses each line into a cell and grows the net table to the highest net named. A line that
 * cannot be parsed stays in the list as plain text, so that saving does not lose it. Cells and
 * nets have a mutex each; loading takes the net mutex while it holds the cell mutex, so code that
 * needs both must keep that order.
 */
#include "io/logicarray.h"

#include <wx/intl.h>

#include "config/formatting.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "io/ioparasections.h"

LogicArray& GetLogicArray()
{
    static LogicArray logic;
    RegisterIoParaSections();
    return logic;
}

namespace {

bool IsBlank(wxUniChar c) { return c == ' ' || c == '\t'; }

// Takes the next token off `rest`: leading blanks skipped, the text up to
// the next ',' with its trailing blanks removed; the rest continues after
// that ',' and is empty when there is none.
wxString NextToken(wxString& rest)
{
    // " #O5 ,#I3" gives "#O5" and leaves "#I3". An empty token means either that nothing was left
    // or that two commas met. A comma at the very end leaves an empty rest, just as if it were not
    // there.
    size_t start = 0;
    while (start < rest.length() && IsBlank(rest[start]))
        ++start;
    if (start >= rest.length()) {
        rest.clear();
        return wxString();
    }
    size_t comma = rest.find(',', start);
    wxString token = rest.substr(start, comma == wxString::npos ? wxString::npos : comma - start);
    size_t end = token.length();
    while (end > 0 && IsBlank(token[end - 1]))
        --end;
    token.Truncate(end);
    rest = comma == wxString::npos ? wxString() : rest.Mid(comma + 1);
    return token;
}

} // namespace

// --- text forms -----------------------------------------------------------------

wxString LogicOperand::ToString() const
{
    wxString text = inverted ? "!" : "";
    switch (kind) {
    case Input: text += "#I"; break;
    case Output: text += "#O"; break;
    case Net: text += "#N"; break;
    default: break;
    }
    // An operand without a kind is written as its bare number. This is how the cycle count of a
    // DEL cell and the "!0" or "0" enable of a DFF cell get back into the text.
    return text + IntToString(number);
}

wxString LogicCell::ToString() const
{
    // A refused line goes out exactly as it came in, since its other fields hold nothing of it.
    if (!refusedLine.empty())
        return refusedLine;
    wxString text;
    switch (type) {
    case And: text = "AND,"; break;
    case Or: text = "OR,"; break;
    case Dff: text = "DFF,"; break;
    case Del: text = "DEL,"; break;
    default: break;
    }
    text += output.ToString();
    for (int i = 0; i < inputCount && i < MaxInputs; ++i)
        text += "," + inputs[i].ToString();
    if (!comment.empty())
        text += " ;" + comment;
    return text;
}

// --- reading ---------------------------------------------------------------------

bool LogicArray::ParseOperand(const wxString& tokenIn, bool isOutput, LogicOperand& op)
{
    // The operand is reset first, so a failed parse leaves no kind or number from earlier use.
    // "!#N12" gives an inverted net 12 and a table of at least 13 nets.
    op = LogicOperand();
    op.owner = this;
    wxString token = tokenIn;
    if (token.StartsWith("!")) {
        op.inverted = true;
        token.Remove(0, 1);
    }
    int kind = LogicOperand::None;
    if (!isOutput && token.StartsWith("#I"))
        kind = LogicOperand::Input;
    else if (token.StartsWith("#O"))
        kind = LogicOperand::Output;
    else if (token.StartsWith("#N"))
        kind = LogicOperand::Net;
    int number = 0;
    if (kind == LogicOperand::None || !TryParseInt(token.Mid(2), &number))
        return false;
    // Tested before the table grows, so that a mistyped number cannot demand a huge allocation.
    if (kind == LogicOperand::Net && number > MaxNet) {
        LogMessage(LOG_INOUT | 1, "LogicArray net #%d above %d refused", number, MaxNet);
        return false;
    }
    op.kind = kind;
    op.number = number;
    // The net has to exist before a cell drives it, because SetNet ignores numbers beyond the
    // table.
    if (kind == LogicOperand::Net)
        GrowNets(number);
    return true;
}

LogicCell LogicArray::ParseLine(const wxString& line, wxString& why)
{
    // The cell is returned even when the line is faulty; the caller must look at `why` before
    // using it. It has to be empty on entry, as any text in it counts as an error already found.
    LogicCell cell;
    cell.owner = this;
    cell.output.owner = this;
    for (LogicOperand& in : cell.inputs)
        in.owner = this;

    wxString rest = line;
    int semicolon = line.Find(';');
    if (semicolon != wxNOT_FOUND) {
        cell.comment = line.Mid(semicolon + 1);
        rest = line.Left(semicolon);
    }
    // Each operand names a signal or a net; the output an output or a net.
    auto operand = [&](bool isOutput, LogicOperand& op) {
        const wxString token = NextToken(rest);
        // The token is consumed in any case, but the first reason found is kept, so later operands
        // do not replace the message.
        if (ParseOperand(token, isOutput, op) || !why.empty())
            return;
        if (token.empty())
            why = _("an operand is missing");
        else if (isOutput)
            why = wxString::Format(_("\"%s\" names no output or net"), token);
        else
            why = wxString::Format(_("\"%s\" names no signal or net"), token);
    };
    const wxString keyword = NextToken(rest);
    if (keyword == "AND" || keyword == "OR") {
        cell.type = keyword == "AND" ? LogicCell::And : LogicCell::Or;
        operand(true, cell.output);
        // Without inputs an AND and an OR are false.
        cell.inputCount = 0;
        // "AND,#O5,#I1,!#N2" ends with two inputs. The limit is tested before the index is used,
        // so a surplus operand is refused and not written past the array.
        while (!rest.empty() && why.empty()) {
            if (cell.inputCount == LogicCell::MaxInputs) {
                why = wxString::Format(_("more than %d inputs"), LogicCell::MaxInputs);
                break;
            }
            operand(false, cell.inputs[cell.inputCount++]);
        }
    } else if (keyword == "DFF") {
        cell.type = LogicCell::Dff;
        operand(true, cell.output);
        operand(false, cell.inputs[0]);
        const wxString enable = NextToken(rest);
        // A missing enable is accepted: "DFF,#O1,#I2" is saved as "DFF,#O1,#I2,!0".
        if (enable.empty() || enable == "!0" || enable == "0") {
            // No enable ("!0", the form it is written in): always enabled;
            // "0": never.
            cell.inputs[1].kind = LogicOperand::None;
            cell.inputs[1].inverted = enable != "0";
        } else if (!ParseOperand(enable, false, cell.inputs[1]) && why.empty()) {
            why = wxString::Format(_("\"%s\" names no signal or net"), enable);
        }
        cell.inputCount = 2;
    } else if (keyword == "DEL") {
        cell.type = LogicCell::Del;
        operand(true, cell.output);
        operand(false, cell.inputs[0]);
        const wxString delay = NextToken(rest);
        int cycles = 0;
        if (!TryParseInt(delay, &cycles) && why.empty())
            why = wxString::Format(_("\"%s\" is no number of cycles"), delay);
        // The second slot is no signal here but carries the count: "DEL,#N3,#I4,50" stores 50 as
        // its number and leaves its kind unset.
        cell.inputs[1].number = cycles;
        cell.inputCount = 2;
    } else if (!keyword.empty()) {
        why = wxString::Format(_("\"%s\" is no cell"), keyword);
    }
    // Catches what the fixed forms leave over, such as the last operand of "DEL,#N3,#I4,50,#I5".
    if (why.empty() && !rest.empty())
        why = _("more operands than the cell takes");
    return cell;
}

void LogicArray::LoadLines(const std::vector<wxString>& lines)
{
    std::vector<wxString> refusals;
    {
        std::lock_guard<std::mutex> lock(m_cellMutex);
        m_cells.clear();
        for (const wxString& line : lines) {
            // The first empty line ends the list; lines behind it are not read.
            if (line.empty())
                break;
            wxString why;
            LogicCell cell = ParseLine(line, why);
            if (!why.empty()) {
                // Replaces the half-parsed cell by an empty one that holds only the text. It keeps
                // its place in the list, so the order of the lines survives a load and save.
                cell = LogicCell();
                cell.owner = this;
                cell.refusedLine = line;
                refusals.push_back(wxString::Format(_("Logic array: the line \"%s\" is not used (%s)"), line, why));
            }
            m_cells.push_back(cell);
        }
    }
    // Reported only after the cell mutex is released, so the message output does not run under it.
    for (const wxString& text : refusals)
        PrintForTheList(text);
}

std::vector<wxString> LogicArray::SaveLines() const
{
    std::lock_guard<std::mutex> lock(m_cellMutex);
    std::vector<wxString> lines;
    lines.reserve(m_cells.size());
    for (const LogicCell& c : m_cells)
        lines.push_back(c.ToString());
    return lines;
}

// --- nets ----------------------------------------------------------------------------

void LogicArray::GrowNets(int n)
{
    if (n < 0)
        return;
    std::lock_guard<std::mutex> lock(m_netMutex);
    // Net n needs n + 1 entries. New nets start at 0 and existing ones keep their value, also
    // across a reload, because the table is not shrunk here.
    if (size_t(n) >= m_nets.size())
        m_nets.resize(size_t(n) + 1, 0);
}

void LogicArray::SetNet(int n, bool value)
{
    std::lock_guard<std::mutex> lock(m_netMutex);
    if (n >= 0 && size_t(n) < m_nets.size())
        m_nets[n] = value ? 1 : 0;
}

bool LogicArray::GetNet(int n) const
{
    std::lock_guard<std::mutex> lock(m_netMutex);
    return n >= 0 && size_t(n) < m_nets.size() && m_nets[n] != 0;
}

int LogicArray::NextNet(int n) const
{
    std::lock_guard<std::mutex> lock(m_netMutex);
    // Net 0 is never offered: with four nets, -1 and 0 both give 1, 2 gives 3, and 3 gives -1 for
    // the end.
    int next = n < 0 ? 1 : n + 1;
    return size_t(next) < m_nets.size() ? next : -1;
}

int LogicArray::GetNetCount() const
{
    std::lock_guard<std::mutex> lock(m_netMutex);
    return int(m_nets.size());
}

bool LogicArray::IsEmpty() const
{
    std::lock_guard<std::mutex> lock(m_cellMutex);
    return m_cells.empty();
}

int LogicArray::GetCellCount() const
{
    std::lock_guard<std::mutex> lock(m_cellMutex);
    return int(m_cells.size());
}

// --- parameter files -------------------------------------------------------------------

void LogicArray::Load(ParaFile& file)
{
    // The entries are collected before LoadLines takes the cell mutex, so it is not held while the
    // file is read.
    std::vector<wxString> lines;
    for (;;) {
        wxString line = file.NextEntry();
        if (line.empty())
            break;
        lines.push_back(line);
    }
    LoadLines(lines);
}

void LogicArray::Save(ParaFile& file) const
{
    // The text is made before the file is locked, so the cell mutex and the file lock are not held
    // together.
    const std::vector<wxString> lines = SaveLines();
    auto fl = file.Lock();
    if (file.GetMode() == ParaFile::FindReplace)
        file.Clear();
    for (const wxString& line : lines)
        file.AddLine(line);
}
