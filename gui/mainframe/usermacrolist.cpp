/*
 * Collects the user macros that exist into list items and forms the line that calls one of them.
 */
#include "gui/mainframe/usermacrolist.h"

#include <wx/filename.h>

std::vector<UserMacroItem> UserMacroList::Build(const Exists& exists, const Label& label, const wxString& iconDir)
{
    std::vector<UserMacroItem> items;
    for (int j = 0; j < MacroCount; ++j) {
        if (!exists(j))
            continue;
        UserMacroItem item;
        item.index = j;
        item.label = label(j);
        // File numbers are one above the index: index 0 gives User01.png.
        item.iconPath = wxFileName(iconDir, wxString::Format("User%02d", j + 1), "png").GetFullPath();
        items.push_back(item);
    }
    return items;
}

// Takes the macro number, so an item passes its index + 1.
wxString UserMacroList::CommandLine(int number) { return wxString::Format("CALL \"User%02d.txt\"", number); }
