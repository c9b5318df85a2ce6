// The items of the user-macro list: one per existing macro file
// "User%02d.txt" (numbers 1..20), numbered without gaps, each with the
// macro's index, description and icon file "User%02d.png".  Pure: the
// file tests come as parameters.  No thread of its own.
#pragma once
#include <functional>
#include <vector>

#include <wx/string.h>

struct UserMacroItem {
    int index = 0; // macro number - 1
    wxString label;
    wxString iconPath;
};

class UserMacroList {
public:
    static constexpr int MacroCount = 20;
    using Exists = std::function<bool(int index)>;
    using Label = std::function<wxString(int index)>;

    static std::vector<UserMacroItem> Build(const Exists& exists, const Label& label, const wxString& iconDir);
    // The command line that starts macro number n (1..20).
    static wxString CommandLine(int number);
};
