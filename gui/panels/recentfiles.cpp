#include "gui/panels/recentfiles.h"

#include "config/configfiles.h"
#include "config/messages.h"
#include "gui/state/guiparameters.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/window.h>

#include <algorithm>

namespace {

// A menu label takes '&' for the mark of a shortcut letter: the path's own
// '&' stands doubled in its entry, so the entry reads as the path and gives
// the path back.
wxString EntryLabel(const wxString& path)
{
    wxString label = path;
    label.Replace("&", "&&");
    return label;
}

wxString EntryPath(const wxMenuItem* item)
{
    wxString path = item->GetItemLabel();
    path.Replace("&&", "&");
    return path;
}

} // namespace

RecentFiles::RecentFiles(wxEvtHandler* owner) : m_owner(owner)
{
    for (int i = 0; i < kMaxFiles; ++i)
        m_ids.push_back(wxWindow::NewControlId());
    for (const wxString& path : guiParameters.recentFiles)
        if (!path.empty())
            Append(m_ids[m_count++], EntryLabel(path));
    AppendSeparator();
    m_clearId = wxWindow::NewControlId();
    Append(m_clearId, _("Clear history"));
}

RecentFiles::~RecentFiles()
{
    if (m_owner && m_bound)
        m_owner->Unbind(wxEVT_MENU, &RecentFiles::OnMenu, this, m_bindFirst, m_bindLast);
    for (int id : m_ids)
        wxWindow::UnreserveControlId(id);
    wxWindow::UnreserveControlId(m_clearId);
}

void RecentFiles::SetCallback(Callback callback)
{
    m_callback = std::move(callback);
    if (m_owner && !m_bound) {
        // Ids from the counter go downwards: bind the whole range.
        m_bindFirst = std::min(*std::min_element(m_ids.begin(), m_ids.end()), m_clearId);
        m_bindLast = std::max(*std::max_element(m_ids.begin(), m_ids.end()), m_clearId);
        m_owner->Bind(wxEVT_MENU, &RecentFiles::OnMenu, this, m_bindFirst, m_bindLast);
        m_bound = true;
    }
}

wxString RecentFiles::GetFile(int position) const
{
    if (position < 0 || position >= m_count)
        return wxString();
    return EntryPath(FindItemByPosition(position));
}

wxMenuItem* RecentFiles::FindEntry(const wxString& path) const
{
    for (int i = 0; i < m_count; ++i) {
        wxMenuItem* item = FindItemByPosition(i);
        if (EntryPath(item) == path)
            return item;
    }
    return nullptr;
}

void RecentFiles::AddFile(const wxString& path)
{
    if (wxMenuItem* item = FindEntry(path)) {
        Insert(0, Remove(item));
    } else if (m_count < kMaxFiles) {
        Insert(0, m_ids[m_count], EntryLabel(path));
        ++m_count;
    } else {
        wxMenuItem* oldest = FindItemByPosition(kMaxFiles - 1);
        const int id = oldest->GetId();
        Destroy(oldest);
        Insert(0, id, EntryLabel(path));
    }
    Save();
}

void RecentFiles::OnMenu(wxCommandEvent& event)
{
    const int id = event.GetId();
    if (id == m_clearId) {
        while (m_count > 0) {
            Destroy(FindItemByPosition(0));
            --m_count;
        }
        // Not written here: the next addition or removal writes the list,
        // and so does the main window when it closes.
        return;
    }
    wxMenuItem* item = FindItem(id);
    if (!item) {
        event.Skip();
        return;
    }
    const wxString path = EntryPath(item);
    if (wxFileName::FileExists(path)) {
        if (m_callback)
            m_callback(path, wxString());
        return;
    }
    ShowMessageBox(_("File does not exist or access denied:\n") + path, _("Error loading file"), wxOK | wxCENTRE);
    // The id goes back to the free part of the pool.
    auto it = std::find(m_ids.begin(), m_ids.begin() + m_count, id);
    if (it != m_ids.begin() + m_count)
        std::iter_swap(it, m_ids.begin() + m_count - 1);
    Destroy(item);
    --m_count;
    Save();
}

void RecentFiles::Save()
{
    for (int i = 0; i < kMaxFiles; ++i)
        guiParameters.recentFiles[i] = GetFile(i);
    guiParameters.Write(GuiSettingsFile);
}
