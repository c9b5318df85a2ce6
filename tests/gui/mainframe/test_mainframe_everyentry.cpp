// Every menu entry and every button of the main window's pages, tried as a
// new user tries them: a first start with each predefined parameter set, a
// user holding every right, then each enabled entry's command and each
// enabled button's click sent through the frame's handlers.  Every modal
// dialog that opens is photographed and cancelled (a second pass confirms
// each one unchanged); a window opened beside the frame is photographed and
// closed.  After each command: no assertion, no toolkit error, no warning or
// error box of the toolkit's own, no warning a new user would not expect in
// the messages or the program's boxes, the input suspension balanced and
// the frame idle, enabled and answering.  The User menu comes last: its
// log-out and a cancelled log-in leave the user logged out.
#include "config/configfiles.h"
#include "config/language.h"
#include "config/logging.h"
#include "config/paths.h"
#include "gui/mainframe/mainpages.h"
#include "gui/mainframe/startupprompts.h"
#include "gui/users/logindialog.h"
#include "users/usermanagement.h"
#include "machine/predefinedsets.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/panels/messagelist.h"
#include "machine/generalparams.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/mainframe/firststartchoices.h"
#include "tests/gui/mainframe/demoframe.h"
#include "tests/gui/mainframe/runloop.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/anybutton.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/timer.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::g_boxes;
using Frame = Quorvane2Frame;

// What the test does with an entry or a button, and why when it does not
// send it.
enum class Try { Send, Skip, Disabled };
struct Rule {
    Try what;
    const char* reason;
};

// Menu entries that are not sent, or are disabled on purpose.
const std::map<int, Rule>& MenuRules()
{
    static const std::map<int, Rule> rules = {
        {wxID_EXIT, {Try::Skip, "ends the window: the close tests run it"}},
    };
    return rules;
}

// Page buttons that are not clicked, or are disabled on purpose.
const std::map<int, Rule>& ButtonRules()
{
    static const std::map<int, Rule> rules = {
        {MainPages::ID_BITMAPBUTTON2, {Try::Skip, "shuts the machine down and ends the window: the close tests"}},
        {MainPages::ID_TOGGLEBUTTON23, {Try::Disabled, "the camera module is off at a first start (\"CAMSUPPORT\")"}},
        {Frame::ID_START, {Try::Disabled, "no program loaded"}},
        {Frame::ID_REWIND, {Try::Disabled, "no program loaded"}},
        {MainPages::ID_BUTTON12, {Try::Disabled, "no program loaded (\"Edit program\")"}},
        {MainPages::ID_TOGGLEBUTTON22, {Try::Disabled, "maintenance only in an alarm or with the door open"}},
        {MainPages::ID_BUTTON6, {Try::Disabled, "no user macro chosen (\"Invoke\")"}},
        {MainPages::ID_BUTTON10, {Try::Disabled, "no user macro running (\"Abort\")"}},
    };
    return rules;
}

bool IsJogButton(int id) { return id >= MainPages::ID_XDOWNYUP && id <= MainPages::ID_JOGVDOWN; }

// What went wrong under the test's eyes: assertions, toolkit errors and
// warnings, and message dialogs shown past the program's own message boxes.
struct Trouble {
    std::vector<std::string> lines;
    std::vector<std::string> questions; // the toolkit's message dialogs answered
};
Trouble* g_trouble = nullptr;

void RecordAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    if (g_trouble)
        g_trouble->lines.push_back(wxString::Format("assertion %s (%s) at %s:%d in %s", cond, msg, file, line, func)
                                       .utf8_string());
}

class RecordingLog : public wxLog {
protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        if (level <= wxLOG_Warning && g_trouble)
            g_trouble->lines.push_back("toolkit " + std::string(level == wxLOG_Warning ? "warning" : "error") +
                                       ": " + msg.utf8_string());
        wxLog::DoLogRecord(level, msg, info);
    }
    void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override
    {
        fprintf(stderr, "%s\n", static_cast<const char*>(msg.utf8_str()));
    }
};

// Message dialogs of the toolkit itself (not through the program's message
// box) are answered without being shown and reported; every other modal
// dialog is counted and shown.
class DialogWatch : public wxModalDialogHook {
public:
    int Enter(wxDialog* dialog) override
    {
        // The toolkit's message dialog (a question of the connection, the
        // program's boxes come through its own handler) runs no wx loop: it
        // is answered with Cancel unseen; one that warns or reports an error
        // is a complaint.
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            if (g_trouble && (box->GetMessageDialogStyle() & (wxICON_ERROR | wxICON_WARNING)))
                g_trouble->lines.push_back("message dialog: " + box->GetMessage().utf8_string());
            if (g_trouble)
                g_trouble->questions.push_back(box->GetMessage().utf8_string());
            return wxID_CANCEL;
        }
        open.push_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override { std::erase(open, dialog); }
    std::vector<wxDialog*> open; // shown modally now, innermost last
};
DialogWatch* g_watch = nullptr;

// Photographs and cancels every modal dialog that opens while it lives,
// innermost first, each once.  `name` names the pictures.
class DialogAnswerer {
public:
    // `ok`: the dialogs are confirmed unchanged instead (a file chooser and
    // the log-in, which have nothing to confirm without an input, are
    // cancelled all the same).
    DialogAnswerer(std::string name, bool ok) : m_name(std::move(name)), m_ok(ok)
    {
        m_poll.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
        m_poll.Start(30);
    }
    ~DialogAnswerer() { m_poll.Stop(); }
    std::vector<wxString> titles; // the dialogs answered, in order

private:
    void Poll()
    {
        if (m_busy)
            return;
        // A toolkit's own dialog (the file chooser) runs its loop without
        // the modal flag: the hook has seen it all the same.
        wxDialog* open = g_watch && !g_watch->open.empty() ? g_watch->open.back() : nullptr;
        if (!open)
            return;
        m_busy = true;
        if (getenv("QV_SHOW_STEPS"))
            fprintf(stderr, "DIALOG %s\n", static_cast<const char*>(open->GetTitle().utf8_str()));
        if (m_seen.insert(open).second) {
            titles.push_back(open->GetTitle().empty() ? wxString(open->GetClassInfo()->GetClassName()) : open->GetTitle());
            std::string pic = m_name;
            if (titles.size() > 1)
                pic += "_" + std::to_string(titles.size());
            qvtest::SaveScreenshot(open, pic);
        }
        // The picture's event loop may have ended the dialog already.
        if (g_watch && !g_watch->open.empty() && g_watch->open.back() == open) {
            // A dialog shown again after its OK (the input refused) is
            // cancelled the second time.
            // An OK button the user cannot press (nothing chosen yet) is
            // not pressed either.
            const wxWindow* okButton = open->FindWindow(open->GetAffirmativeId());
            const bool confirm = m_ok && !dynamic_cast<wxFileDialog*>(open) &&
                                 !dynamic_cast<LoginDialog*>(open) && (!okButton || okButton->IsEnabled()) &&
                                 m_confirmed.insert(open).second;
            if (open->IsModal())
                open->EndModal(confirm ? wxID_OK : wxID_CANCEL);
            else if (GTK_IS_DIALOG(open->GetHandle()))
                gtk_dialog_response(GTK_DIALOG(open->GetHandle()), GTK_RESPONSE_CANCEL);
        }
        m_busy = false;
    }
    std::string m_name;
    bool m_ok;
    wxTimer m_poll;
    bool m_busy = false;
    std::set<wxDialog*> m_seen;
    std::set<wxDialog*> m_confirmed;
};

std::string Clean(const wxString& text)
{
    std::string n = text.utf8_string();
    std::string out;
    for (char c : n)
        if (isalnum(static_cast<unsigned char>(c)))
            out += c;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out;
}

class EveryEntry : public qvtest::DemoFrameTest<Quorvane2Frame>, public ::testing::WithParamInterface<const char*> {
protected:
    void BeforeFrame() override
    {
        SetLogLevel(7);
        chosen = qvtest::FirstStartWithSet(GetParam());
        // What the program's start installs beside the set: the manuals.
        InstallManuals(Paths::GetResourceSubDir("help"), Paths::GetHelpDir());
        // The desktop's PDF opener of the test: it opens nothing.
        fs::create_directories(tmp.path() / "bin");
        for (const char* tool : {"xdg-open", "xdg-mime"}) {
            qvtest::WriteFile(tmp.path() / "bin" / tool,
                              std::string("#!/bin/sh\n") +
                                  (tool == std::string("xdg-mime")
                                       ? "case \"$2\" in filetype) echo application/pdf;; *) echo viewer.desktop;; esac\n"
                                       : "exit 0\n"));
            fs::permissions(tmp.path() / "bin" / tool, fs::perms::owner_all);
        }
        const char* path = getenv("PATH");
        oldPath = path ? path : "";
        setenv("PATH", ((tmp.path() / "bin").string() + ":" + oldPath).c_str(), 1);
        g_trouble = &trouble;
        oldAssert = wxSetAssertHandler(&RecordAssert);
        oldLog = wxLog::SetActiveTarget(&log);
        watch.Register();
        g_watch = &watch;
    }
    // The prompts of the program's own start: the hardware selection and
    // the connection's questions are real dialogs.
    void AfterFrame() override { frame->SetStartupPrompts(std::make_shared<DialogStartupPrompts>()); }
    void AfterClose() override
    {
        g_watch = nullptr;
        watch.Unregister();
        wxLog::SetActiveTarget(oldLog);
        wxSetAssertHandler(oldAssert);
        g_trouble = nullptr;
        setenv("PATH", oldPath.c_str(), 1);
        LoadLanguage("");
    }
    std::string SetName() const { return Clean(wxString::FromUTF8(fs::path(GetParam()).stem().string())); }
    bool Standing()
    {
        return qvtest::TickFrameUntil(frame, [&] {
            return frame->GetManualAction() == 0 && frame->GetQueuedCommandCount() == 0 &&
                   !frame->GetBackEnd()->IsBusy();
        });
    }
    // A new user's complaints: what the message list and the boxes say that
    // warns or reports an error.
    void CollectComplaints(const std::string& what)
    {
        auto check = [&](const wxString& l) {
            const wxString lower = l.Lower();
            if (lower.Contains("warning") || lower.Contains("undefined") || lower.Contains("error") ||
                lower.Contains("not found") || lower.Contains("cannot") || lower.Contains("could not"))
                trouble.lines.push_back(what + ": " + l.utf8_string());
        };
        const std::vector<wxString> lines = frame->GetMessageList()->GetLines();
        for (size_t i = seenLines; i < lines.size(); ++i) {
            if (getenv("QV_SHOW_LINES"))
                fprintf(stderr, "LINE %s: %s\n", what.c_str(), static_cast<const char*>(lines[i].utf8_str()));
            check(lines[i]);
        }
        seenLines = lines.size();
        for (const wxString& b : g_boxes) {
            if (getenv("QV_SHOW_LINES"))
                fprintf(stderr, "BOX %s: %s\n", what.c_str(), static_cast<const char*>(b.utf8_str()));
            check(b);
        }
        g_boxes.clear();
    }
    // One command through the frame's handler, its dialogs answered; then
    // the checks of every command.
    void Try(const std::string& what, const std::function<void()>& send)
    {
        const size_t troubleBefore = trouble.lines.size();
        std::set<wxWindow*> before(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
        if (getenv("QV_SHOW_STEPS"))
            fprintf(stderr, "STEP %s\n", what.c_str());
        {
            DialogAnswerer answer("everyentry_" + SetName() + (okAnswers ? "_ok_" : "_") + what, okAnswers);
            send();
            Standing();
            wxTheApp->Yield(true);
        }
        // Windows opened beside the frame: photographed and closed.
        std::vector<wxWindow*> opened;
        for (wxWindow* w : wxTopLevelWindows)
            if (!before.count(w) && w->IsShown() && w != frame)
                opened.push_back(w);
        for (size_t i = 0; i < opened.size(); ++i) {
            qvtest::SaveScreenshot(opened[i], "everyentry_" + SetName() + (okAnswers ? "_ok_" : "_") + what + "_window" +
                                                  (i ? std::to_string(i + 1) : std::string()));
            opened[i]->Close(true);
        }
        wxTheApp->Yield(true);
        CollectComplaints(what);
        EXPECT_TRUE(Standing()) << what;
        EXPECT_EQ(frame->GetInputSuspendCount(), 0) << what;
        EXPECT_TRUE(frame->IsShown()) << what;
        EXPECT_TRUE(frame->IsEnabled()) << what << ": a modal state is left";
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w)) {
                EXPECT_FALSE(d->IsModal()) << what << ": " << d->GetTitle();
            }
        for (size_t i = troubleBefore; i < trouble.lines.size(); ++i)
            ADD_FAILURE() << GetParam() << ", " << what << ": " << trouble.lines[i];
        // The frame still answers: its message list takes a command.
        frame->GetMessageList()->Clear();
        seenLines = 0;
        ASSERT_TRUE(frame->GetMessageList()->GetLines().empty()) << what;
    }

    void TryEverything();

    bool okAnswers = false; // dialogs confirmed instead of cancelled
    wxString chosen;
    Trouble trouble;
    RecordingLog log;
    wxLog* oldLog = nullptr;
    wxAssertHandler_t oldAssert = nullptr;
    DialogWatch watch;
    std::string oldPath;
    size_t seenLines = 0;
};

// The menu entries of the bar, sub-menus included, the recent files left out.
void ForEachEntry(wxMenu* menu, const wxString& path, const std::function<void(wxMenuItem*, const wxString&)>& f)
{
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        const wxString label = path + "/" + wxMenuItem::GetLabelText(item->GetItemLabelText());
        if (item->IsSubMenu()) {
            if (item->GetItemLabelText() != _("Recent files"))
                ForEachEntry(item->GetSubMenu(), label, f);
            continue;
        }
        f(item, label);
    }
}

void ForEachButton(wxWindow* parent, const std::function<void(wxAnyButton*)>& f)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (auto* b = dynamic_cast<wxAnyButton*>(child))
            f(b);
        ForEachButton(child, f);
    }
}

} // namespace

void EveryEntry::TryEverything()
{
    ASSERT_FALSE(chosen.empty()) << GetParam();
    g_boxes.clear();
    frame->GetMessageList()->Clear();
    ASSERT_TRUE(Standing());
    // The first start's own messages are checked once.
    CollectComplaints("start");
    for (const std::string& t : trouble.lines)
        ADD_FAILURE() << GetParam() << ": " << t;
    trouble.lines.clear();

    // The menu bar.
    std::vector<std::pair<int, wxString>> entries;
    ForEachEntry(frame->GetMenuBar()->GetMenu(0), "File", [&](wxMenuItem* i, const wxString& l) {
        entries.push_back({i->GetId(), l});
    });
    for (size_t m = 1; m < frame->GetMenuBar()->GetMenuCount(); ++m)
        ForEachEntry(frame->GetMenuBar()->GetMenu(m), frame->GetMenuBar()->GetMenuLabelText(m),
                     [&](wxMenuItem* i, const wxString& l) { entries.push_back({i->GetId(), l}); });
    ASSERT_GT(entries.size(), 25u);
    // The User menu comes last: a cancelled log-in and the log-out leave
    // the user logged out, as they should.
    std::vector<std::pair<int, wxString>> userEntries;
    auto sendEntry = [&](int id, const wxString& label) {
        const auto rule = MenuRules().find(id);
        const bool enabled = frame->GetMenuBar()->IsEnabled(id);
        if (rule != MenuRules().end() && rule->second.what == Try::Disabled) {
            EXPECT_FALSE(enabled) << label << ": " << rule->second.reason;
            return;
        }
        EXPECT_TRUE(enabled) << label << " is disabled for a user with every right";
        if (!enabled || (rule != MenuRules().end() && rule->second.what == Try::Skip))
            return;
        Try("menu_" + Clean(label), [&] {
            wxCommandEvent e(wxEVT_MENU, id);
            e.SetEventObject(frame);
            frame->ProcessWindowEvent(e);
        });
    };
    for (const auto& [id, label] : entries) {
        if (id == Frame::ID_MENU_LOGIN || id == Frame::ID_MENU_LOGOUT) {
            userEntries.push_back({id, label});
            continue;
        }
        sendEntry(id, label);
        if (HasFatalFailure())
            return;
    }

    // Every shown button of a group, clicked as the user clicks it.
    auto clickAll = [&](const std::vector<wxAnyButton*>& buttons, const std::string& prefix) {
        std::map<std::string, int> named;
        for (wxAnyButton* b : buttons) {
            const int id = b->GetId();
            const char* idName = MainPages::IdName(id);
            const wxString name = idName && *idName ? wxString(idName) : b->GetName();
            std::string what = prefix + "_" + Clean(name) + "_" + Clean(b->GetLabel());
            // Buttons without a name of their own (an axis row's) are told
            // apart by their place.
            if (const int n = ++named[what]; n > 1)
                what += "_" + std::to_string(n);
            if (!b->IsShown() || IsJogButton(id))
                continue; // hidden for the machine type, or driven by the mouse buttons (the jog tests)
            const auto rule = ButtonRules().find(id);
            if (rule != ButtonRules().end() && rule->second.what == Try::Disabled) {
                EXPECT_FALSE(b->IsEnabled()) << GetParam() << ": " << what << ": " << rule->second.reason;
                continue;
            }
            if (rule != ButtonRules().end() && rule->second.what == Try::Skip)
                continue;
            if (!b->IsEnabled()) {
                ADD_FAILURE() << GetParam() << ": " << what << " is disabled";
                continue;
            }
            auto* toggle = dynamic_cast<wxToggleButton*>(b);
            auto click = [&, b, toggle] {
                wxCommandEvent e(toggle ? wxEVT_TOGGLEBUTTON : wxEVT_BUTTON, b->GetId());
                if (toggle) {
                    toggle->SetValue(!toggle->GetValue());
                    e.SetInt(toggle->GetValue());
                }
                e.SetEventObject(b);
                b->ProcessWindowEvent(e);
            };
            Try(what, click);
            if (HasFatalFailure())
                return false;
            // A toggle left on is switched off again, as a user would.
            if (toggle && toggle->GetValue() && toggle->IsEnabled())
                Try(what + "_off", click);
            if (HasFatalFailure())
                return false;
        }
        return true;
    };

    // The buttons of the four pages, page by page as the user sees them.
    MainPages& pages = frame->GetPages();
    for (size_t p = 0; p < pages.page.size(); ++p) {
        const bool pageEnabled = pages.page[p]->IsThisEnabled();
        // The Custom page is off on plasma and waterjet machines (their
        // tool table holds materials).
        const int type = GetGeneralParams().MachineType;
        if (p == 3 && (type == 5 || type == 6)) {
            EXPECT_FALSE(pageEnabled) << "the Custom page of a material cutter";
            continue;
        }
        ASSERT_TRUE(pageEnabled) << "page " << p;
        frame->GetNotebook()->SetSelection(p);
        wxTheApp->Yield(true);
        std::vector<wxAnyButton*> buttons;
        ForEachButton(pages.page[p], [&](wxAnyButton* b) { buttons.push_back(b); });
        if (!clickAll(buttons, "page" + std::to_string(p)))
            return;
    }
    // Every button of the window lies on a page.
    frame->GetNotebook()->SetSelection(0);

    // The User menu: "Logout...", then "Login..." cancelled.
    ASSERT_EQ(userEntries.size(), 2u);
    std::sort(userEntries.begin(), userEntries.end(),
              [](const auto& a, const auto&) { return a.first == Frame::ID_MENU_LOGOUT; });
    for (const auto& [id, label] : userEntries) {
        sendEntry(id, label);
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(GetUserManagement()->GetCurrentUser().level, LoggedOut);
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(Frame::ID_MENU_CONFIG_MACHINE));
}

TEST_P(EveryEntry, EveryMenuEntryAndPageButtonWorksFromAFirstStart) { TryEverything(); }

// The same with every dialog confirmed as it opened: what the first start
// set up is accepted as it stands.
TEST_P(EveryEntry, EveryDialogTakesOkUnchanged)
{
    okAnswers = true;
    TryEverything();
}

INSTANTIATE_TEST_SUITE_P(Sets, EveryEntry, ::testing::ValuesIn(qvtest::PredefinedSetFiles),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return Clean(wxString::FromUTF8(fs::path(info.param).stem().string()));
                         });
