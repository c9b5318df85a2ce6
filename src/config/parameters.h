// Numbered variables #0..#999 of NC programs, macros and the machine state.
//
// Each Parameters object is one view: #0..#99 are local to the view,
// #100..#999 are the view's copy of the shared variables, which move
// between views by copying and are kept in "VariableTable.txt"
// (VariableTableFile) as entries "#100".."#999".  Two process-wide bit sets
// mark which shared variables are in memory (defined) and which were set
// since the last save (changed); a shared variable not yet in memory is read
// from the variable file on its first use.
//
// Threads: the GUI thread and a machine worker thread share views, the bit
// sets and the variable file.  One process-wide lock guards the shared
// values of every view, the bit sets, the view count and the variable file's
// use from here; the spindle timer is called outside it, and the disk write
// of the variable file runs under the file's own lock only.  The local
// variables #0..#99 of a view take no lock: each is read and written as one
// atomic word (a view is used by one thread at a time; another thread may
// read or copy it without tearing a value).
#pragma once
#include "config/configfiles.h"
#include "config/spindletimer.h" // #929 reads the spindle-on timer


// Variable of an address letter: A..Z give #30..#55 (any other character
// follows the same formula), lower-case z gives #66.
int VarIndexOfAxisLetter(char letter);
// Variable of a word: P0..P9 give #56..#65, #0..#29 and #100..#999 give
// that number; anything else -1 (reads 0, writes are ignored).
int VarIndexOfWord(char word, int number);

// While one lives, a failed write of the variable file is logged only, not
// said to the operator: for a caller that names every file it could not
// write itself, in one notice (the window's close).  Any thread; the count
// is process-wide.
class QuietVariableWriteReports {
public:
    QuietVariableWriteReports();
    ~QuietVariableWriteReports();
    QuietVariableWriteReports(const QuietVariableWriteReports&) = delete;
    QuietVariableWriteReports& operator=(const QuietVariableWriteReports&) = delete;
};

class Parameters {
public:
    static constexpr int MinGlobal = 100;
    static constexpr int NumVars = 1000;

    // Locals 0 except #36 (letter G) = -1; shared values 0.
    Parameters();
    Parameters(const Parameters& other); // then CopyVars(other, 0, 100)
    Parameters& operator=(const Parameters& other);
    // The last view to go closes the configuration file set.
    virtual ~Parameters();

    double GetVar(int number) const;
    void SetVar(int number, double value);
    double GetAxisVar(char letter) const { return GetVar(VarIndexOfAxisLetter(letter)); }
    void SetAxisVar(char letter, double value) { SetVar(VarIndexOfAxisLetter(letter), value); }
    double GetVarByWord(char word, int number) const { return GetVar(VarIndexOfWord(word, number)); }
    void SetVarByWord(char word, int number, double value) { SetVar(VarIndexOfWord(word, number), value); }

    // Copies other's locals start..end-1 and all shared values; requires
    // 0 <= start <= end <= 100 (else reported, nothing copied).
    void CopyVars(const Parameters& other, int start, int end);

    // Writes the changed shared variables into the variable file and saves
    // it (refreshing #929 first while #928 is set).
    void SaveChangedVars();
    // Writes every defined shared variable into `target`, then saves the
    // variable file.
    void SaveVars(ParaFile& target);
    // Takes the shared variables from `source` (the variable file at
    // start-up, an import section later; after start-up an import leaves
    // #900..#950 alone).
    void LoadVars(ParaFile& source);

    static void SetStartupDone();
    // Number of live views.
    static int GetOpenCount();

private:
    double m_values[NumVars];
};
