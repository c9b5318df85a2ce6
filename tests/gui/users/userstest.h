// Helpers of the user tests: a configuration folder of its own, message
// boxes caught instead of shown, and modal dialogs driven by steps.
#pragma once
#include "config/configfiles.h"
#include "config/encryptions.h"
#include "config/messages.h"
#include "gui/users/usermanagementgui.h"
#include "tests/common/testutil.h"
#include "tests/gui/machine/guitest.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>

#include <filesystem>
#include <string>
#include <vector>

namespace userstest {

using gtest_machine::ModalScript;

struct Box {
    std::string text;
    std::string caption;
    long style;
};

inline std::vector<Box>& Boxes()
{
    static std::vector<Box> boxes;
    return boxes;
}

// Answers every box with `Answer()` and records it.
inline int& Answer()
{
    static int answer = wxOK;
    return answer;
}

inline int CatchBox(const wxString& message, const wxString& caption, long style)
{
    Boxes().push_back({message.utf8_string(), caption.utf8_string(), style});
    return Answer();
}

// The modal dialog of type D that is running now, or null.
template <typename D> D* FindModal()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<D*>(w); d && d->IsModal())
            return d;
    return nullptr;
}

// Runs steps once a modal dialog is up, one per timer tick; a step answers
// false when what it waits for is not there yet and is tried again.  A step
// that opens a nested modal dialog posts that call (CallAfter), so that the
// next step can drive the nested dialog.  Dialogs still open after 20 s are
// cancelled, so no test waits for a person.
class ModalSteps {
public:
    explicit ModalSteps(std::vector<std::function<bool()>> steps) : m_steps(std::move(steps))
    {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        m_timer.Start(20);
        m_started = wxGetLocalTimeMillis();
    }
    ~ModalSteps() { m_timer.Stop(); }
    bool Done() const { return m_index >= m_steps.size(); }

private:
    static bool AnyModal()
    {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                return true;
        return false;
    }
    void Tick()
    {
        if (m_busy)
            return;
        if (wxGetLocalTimeMillis() - m_started > 20000) {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                    d->EndModal(wxID_CANCEL);
            return;
        }
        if (Done() || !AnyModal())
            return;
        m_busy = true;
        if (m_steps[m_index]())
            ++m_index;
        m_busy = false;
    }

    std::vector<std::function<bool()>> m_steps;
    size_t m_index = 0;
    bool m_busy = false;
    wxLongLong m_started;
    wxTimer m_timer;
};

// A scrambled "User" line as "Users.txt" stores it.
inline std::string UserLine(int index, const wxString& plain)
{
    encryptions e;
    return wxString::Format("User_%02d=%s\r\n", index, e.Encrypt(plain)).utf8_string();
}
inline std::string IndexedLine(const char* name, int index, const wxString& plain)
{
    encryptions e;
    return wxString::Format("%s_%02d=%s\r\n", name, index, e.Encrypt(plain)).utf8_string();
}

class UsersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CloseParameterFiles();
        std::filesystem::create_directories(m_home / "config");
        Boxes().clear();
        Answer() = wxOK;
        m_oldHandler = SetMessageBoxHandler(&CatchBox);
    }
    void TearDown() override
    {
        SetMessageBoxHandler(m_oldHandler);
        CloseParameterFiles();
    }
    // Opens the configuration with "Users.txt" holding `text`.
    void OpenWith(const std::string& users, const std::string& dealer = "")
    {
        qvtest::WriteFile(m_home / "config" / "Users.txt", users);
        if (!dealer.empty())
            qvtest::WriteFile(m_home / "config" / "dealer.txt", dealer);
        OpenParameterFiles();
    }
    std::filesystem::path UsersPath() const { return m_home / "config" / "Users.txt"; }
    std::string Disk() const { return qvtest::ReadFile(UsersPath()); }

    qvtest::TempDir m_home;
    MessageBoxHandler m_oldHandler = nullptr;
};

} // namespace userstest
