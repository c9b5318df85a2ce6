// The soft logic array: AND, OR, latch and delay cells over input signals,
// output signals and numbered nets, evaluated once per I/O poll.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>
#include <wx/string.h>

#include "io/logicsignals.h"

class LogicArray;
class ParaFile;

class LogicOperand {
public:
    enum Kind { None = 0, Input = 1, Output = 2, Net = 3 };

    int32_t number = 0; // signal or net number; the delay for DEL's second operand
    int32_t kind = None;
    bool inverted = false;
    LogicArray* owner = nullptr;

    wxString ToString() const;
};

class LogicCell {
public:
    enum Type { Unknown = 0, And = 1, Or = 2, Dff = 3, Del = 4 };
    static constexpr int MaxInputs = 8;

    int32_t inputCount = 0;
    int32_t delayCounter = 0;
    int32_t type = Unknown;
    LogicOperand output;
    std::array<LogicOperand, MaxInputs> inputs;
    LogicArray* owner = nullptr;
    wxString comment;
    // A line refused when it was read (kept as read, never evaluated): its
    // text, written back unchanged.
    wxString refusedLine;

    wxString ToString() const;
};

// The global logic array.  Cells change only by loading, under the cell lock
// that every evaluation pass holds; nets are read by any thread under a lock
// of their own.
class LogicArray {
public:
    // Net numbers above this are refused when a line is read.
    static constexpr int MaxNet = 65535;

    LogicArray() = default;
    virtual ~LogicArray() = default;
    LogicArray(const LogicArray&) = delete;
    LogicArray& operator=(const LogicArray&) = delete;

    // Replaces the cells by the lines from the file's current position up
    // to the first empty line or the end.  A line that no cell can hold as
    // it is written (an AND or OR of more than MaxInputs inputs, an operand
    // that names no signal or net, an unknown cell, operands left over) is
    // refused: it is said to the operator, never evaluated, and written
    // back by Save as it was read.
    void Load(ParaFile& file);
    // One line per cell; a find-and-replace file is emptied first.
    void Save(ParaFile& file) const;
    // One evaluation pass over the cells on the signals of `target` (a
    // machine; nothing without one).
    void Execute(LogicSignals* target);

    bool GetNet(int n) const;
    int NextNet(int n) const;
    bool IsEmpty() const;
    int GetCellCount() const;
    int GetNetCount() const;

    // The line forms behind Load and Save.
    void LoadLines(const std::vector<wxString>& lines);
    std::vector<wxString> SaveLines() const;

private:
    // The cell of a line; `why` is set when the line is refused.
    LogicCell ParseLine(const wxString& line, wxString& why);
    // False when the token names no signal or net.
    bool ParseOperand(const wxString& token, bool isOutput, LogicOperand& op);
    void GrowNets(int n);
    void SetNet(int n, bool value);
    bool Evaluate(LogicSignals* target, const LogicOperand& op) const;
    void ExecuteCell(LogicSignals* target, LogicCell& cell);

    // Lock order: cells, then nets (an evaluation pass holds the cells'
    // lock and sets nets).
    mutable std::mutex m_cellMutex;
    std::vector<LogicCell> m_cells; // guarded by m_cellMutex
    mutable std::mutex m_netMutex;
    std::vector<uint8_t> m_nets; // guarded by m_netMutex
};

// The one logic array of the program.
LogicArray& GetLogicArray();
