// Records the reports of the toolkit's assertion handler while it lives, so
// that tests can check that a precondition was reported (and go on).
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include <wx/debug.h>
#include <wx/string.h>

namespace qvtest {

// The toolkit calls a plain function without any context, so the handler finds its object through
// Instance(). Only one capture may live at a time: the end of a second one would clear the
// pointer, and the first would miss further reports.
class AssertCapture {
public:
    AssertCapture() { m_old = wxSetAssertHandler(&AssertCapture::Handler); Instance() = this; }
    ~AssertCapture()
    {
        // The former handler comes back before the pointer is cleared, so later assertions go
        // there and are not dropped.
        wxSetAssertHandler(m_old);
        Instance() = nullptr;
    }
    AssertCapture(const AssertCapture&) = delete;
    AssertCapture& operator=(const AssertCapture&) = delete;

    // Every report as "cond|message".
    std::vector<std::string> Reports() const
    {
        // The copy is made under the lock, as assertions may arrive from other threads while a
        // test looks through the reports.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }
    size_t Count() const { return Reports().size(); }
    bool Contains(const std::string& part) const
    {
        for (const std::string& r : Reports())
            if (r.find(part) != std::string::npos)
                return true;
        return false;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.clear();
    }

private:
    static AssertCapture*& Instance()
    {
        static AssertCapture* s = nullptr;
        return s;
    }
    static void Handler(const wxString&, int, const wxString&, const wxString& cond,
                        const wxString& msg)
    {
        AssertCapture* self = Instance();
        if (!self)
            return;
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_reports.push_back(std::string(cond.utf8_str()) + "|" + std::string(msg.utf8_str()));
    }

    wxAssertHandler_t m_old = nullptr;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_reports;
};

} // namespace qvtest
