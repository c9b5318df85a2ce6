/*
 * Works out the cutting values of the listed pens in two stages. The operator's choices are
 * applied first, then a feed, tool or speed that is still unusable falls back to the global value,
 * so the fallbacks must stay below the choices.
 */
#include "cam/hpglpens.h"

#include <wx/intl.h>

#include "cam/hpglparser.h"

bool CheckHpglPens(HPGL_Parser& parser, const std::vector<int>& rowPens, const HpglGlobals& g, wxString& messages)
{
    bool clean = true;
    // Each replacement goes through here, because this also turns the result to false. The text is
    // both translation key and format, so a translation must keep its one %i.
    auto note = [&](const char* text, int pen) {
        messages += wxString::Format(wxGetTranslation(text), pen);
        clean = false;
    };
    for (int number : rowPens) {
        const int index = parser.FindPen(number);
        // A row without a pen record is skipped and does not make the result false.
        if (index < 0 || index >= static_cast<int>(parser.pens.size()))
            continue;
        // Work is done on a copy, which reaches the parser only at the end of the pass.
        HPGL_Pen pen = parser.pens[static_cast<size_t>(index)];
        // an inactive pen is not cut: nothing of it is changed, the next
        // rows are checked as usual
        if (!pen.active)
            continue;
        if (g.zSelection == 0)
            pen.zDepth = pen.pw;
        else if (g.zSelection == 1)
            pen.zDepth = g.zDepth;
        if (g.feedSelection == 0) {
            pen.feed = pen.zFeed = pen.vs;
            // With velocity 0 and a global feed of 500 both feeds become 500 here, so the two
            // checks below stay quiet and the pen gets one message, not three.
            if (pen.vs <= 0) {
                pen.feed = pen.zFeed = g.xyFeed;
                note("Pen velocity is 0, changed to global value. Pen= %i\n", number);
            }
        } else if (g.feedSelection == 1) {
            pen.feed = g.xyFeed;
            pen.zFeed = g.zFeed;
        }
        if (pen.zFeed <= 0) {
            pen.zFeed = g.zFeed;
            note("ZFeedrate is 0, changed to global value. Pen= %i\n", number);
        }
        if (pen.feed <= 0) {
            pen.feed = g.xyFeed;
            note("Feedrate is 0, changed to global value. Pen= %i\n", number);
        }
        if (g.toolSelection == 1) {
            pen.tool = g.tool;
            pen.spindleSpeed = g.spindleSpeed;
        }
        if (pen.tool < 1) {
            pen.tool = g.tool;
            note("Tool is not assigned, changed to global value. Pen= %i\n", number);
        }
        if (pen.spindleSpeed <= 0) {
            pen.spindleSpeed = g.spindleSpeed;
            note("Spindle Speed is 0, changed to global value. Pen= %i\n", number);
        }
        parser.pens[static_cast<size_t>(index)] = pen;
    }
    return clean;
}

bool HpglNeedsPenCheck(const HpglGlobals& g)
{
    return !(g.zSelection == 1 && g.feedSelection == 1 && g.toolSelection == 1);
}
