// Message boxes recorded by a test: a handler for SetMessageBoxHandler that
// keeps each text and answers OK.  The fixture clears the record in its
// set-up and installs the handler; the tear-down puts the old one back.
//
// Threads: the GUI thread of the test program.
#pragma once
#include <vector>
#include <wx/defs.h>
#include <wx/string.h>

namespace qvtest {

// The message boxes shown since the fixture's set-up, oldest first.
inline std::vector<wxString> g_boxes;

inline int RecordBox(const wxString& message, const wxString&, long)
{
    g_boxes.push_back(message);
    return wxOK;
}

inline bool BoxShown(const wxString& text)
{
    for (const wxString& b : g_boxes)
        if (b.Contains(text))
            return true;
    return false;
}

} // namespace qvtest
