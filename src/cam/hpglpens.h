// The pen check of the HPGL import: before the program is written every
// listed pen gets its Z depth, feeds, tool and spindle speed from the
// operator's choices (pen width, pen velocity, the global values or the
// pen's own), and a zero feed, tool or speed is replaced by the global one
// with a line of explanation.  Units mm, mm/min, 1/min.  Plain functions;
// GUI thread only.
#pragma once
#include <vector>
#include <wx/string.h>

class HPGL_Parser;

struct HpglGlobals {
    int zSelection = 1;    // 0 pen width, 1 global, 2 per pen
    int feedSelection = 1; // 0 pen velocity, 1 global, 2 per pen
    int toolSelection = 1; // 0 a tool per pen, 1 only the global tool
    double zDepth = -1;
    double xyFeed = 500;
    double zFeed = 500;
    double spindleSpeed = 10000;
    int tool = 1;
};

// Checks the pens named by `rowPens` (the table's rows, in order); an
// inactive pen is left as it is and the rows below it are still checked.
// True when no value had to be replaced; the reasons go into `messages`.
bool CheckHpglPens(HPGL_Parser& parser, const std::vector<int>& rowPens, const HpglGlobals& g, wxString& messages);
// Whether the check can replace anything (false only with every choice on
// the global values).
bool HpglNeedsPenCheck(const HpglGlobals& g);
