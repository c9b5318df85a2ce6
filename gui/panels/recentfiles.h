// The "Recent files" submenu of the File menu: the last ten NC programs
// loaded, newest first, then a separator and "Clear history".  Choosing an
// entry loads the file again through the main window's load function; a
// file that is gone is reported and removed.  The list is kept in
// guiParameters.recentFiles and so in "GuiSettings.txt".
// GUI thread only.
#pragma once
#include <wx/menu.h>

#include <functional>
#include <vector>

class RecentFiles : public wxMenu {
public:
    static constexpr int kMaxFiles = 10;
    // The load function: (path, text); the menu passes an empty text.
    using Callback = std::function<void(const wxString& path, const wxString& text)>;

    // `owner` receives the menu events (the main window).  The stored
    // entries are loaded at once.
    explicit RecentFiles(wxEvtHandler* owner);
    ~RecentFiles() override;

    void SetCallback(Callback callback);
    // Puts `path` at the top (moving it when present) and saves.
    void AddFile(const wxString& path);
    void OnMenu(wxCommandEvent& event);
    // The entry whose path is exactly `path` (letter case counts), or null.
    wxMenuItem* FindEntry(const wxString& path) const;
    // Copies the entries into the GUI settings and writes them.
    void Save();

    int GetFileCount() const { return m_count; }
    wxString GetFile(int position) const;
    int GetClearId() const { return m_clearId; }

private:
    int m_clearId = 0;
    std::vector<int> m_ids;
    wxEvtHandler* m_owner = nullptr;
    int m_count = 0;
    Callback m_callback;
    bool m_bound = false;
    int m_bindFirst = 0;
    int m_bindLast = 0;
};
