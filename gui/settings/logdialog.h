// "Logfile output filter": the operator picks the message categories that
// go into "log.txt" and the lowest priority still written.  The dialog only
// shows and returns the two values, a category mask and a level index
// (0..7, higher lets more through); the opener applies and stores them.
// GUI thread only.
#pragma once
#include <wx/dialog.h>

#include <array>

class wxCheckListBox;
class wxChoice;

class LogDialog : public wxDialog {
public:
    LogDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

    // Ticks the rows whose bits are set; bits without a row are ignored.
    void SetCategoryMask(int mask);
    // The bits of the ticked rows; 0 when none is ticked.
    int GetCategoryMask() const;
    // Selects the entry of that index (none outside 0..7).
    void SetPriority(int level);
    // The selected entry's index, or -1 when none is selected.
    int GetPriority() const;

    wxCheckListBox* GetCategoryList() const { return m_categories; }
    wxChoice* GetPriorityChoice() const { return m_priority; }

    // The category bit of each row, in display order.
    static constexpr std::array<int, 10> kRowBits = {0x10,  0x20,  0x800, 0x40,   0x80,
                                                     0x100, 0x200, 0x400, 0x1000, 0x2000};

private:
    wxCheckListBox* m_categories = nullptr;
    wxChoice* m_priority = nullptr;
};
