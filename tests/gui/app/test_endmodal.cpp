// A termination request ends the modal windows that run, from the innermost
// out, so that every loop returns to the code that opened its window.
#include "gui/app/quorvane2app.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Whether a native message box shows.
bool MessageBoxShown()
{
    bool shown = false;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
        shown = shown || (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)));
    g_list_free(all);
    return shown;
}

// Runs `open` (which shows the windows), calling EndInnermostModal every
// 30 ms as the termination timer does once `ready` says that the innermost
// window shows; a loop still running after 10 s is taken down from the
// innermost out, so that a fault fails instead of hanging.  Whether that
// was needed.
bool EndedByTheTermination(const std::function<void()>& open, const std::function<bool()>& ready, int& rounds)
{
    WatchModalWindows();
    bool stuck = false, started = false;
    wxTimer tick;
    tick.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        started = started || ready();
        if (started && EndInnermostModal())
            ++rounds;
    });
    wxTimer watchdog;
    watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        stuck = true;
        tick.Stop();
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->ScheduleExit(wxID_CANCEL);
        watchdog.StartOnce(50);
    });
    tick.Start(30);
    watchdog.StartOnce(10000);
    open();
    tick.Stop();
    watchdog.Stop();
    return !stuck;
}

} // namespace

TEST(EndModal, NestedDialogsAndAMessageBoxEndFromTheInnermostOut)
{
    std::vector<std::string> returned;
    int rounds = 0;
    const bool clean = EndedByTheTermination(
        [&] {
            wxDialog outer(nullptr, wxID_ANY, "outer");
            wxDialog inner(&outer, wxID_ANY, "inner");
            outer.CallAfter([&] {
                inner.CallAfter([&] {
                    const int answer = wxMessageBox("nested", "box", wxOK | wxCANCEL, &inner);
                    returned.push_back("box " + std::to_string(answer));
                });
                returned.push_back("inner " + std::to_string(inner.ShowModal()));
            });
            returned.push_back("outer " + std::to_string(outer.ShowModal()));
        },
        MessageBoxShown, rounds);
    EXPECT_TRUE(clean) << "a loop went on behind its ended window";
    const std::vector<std::string> expected = {"box " + std::to_string(wxCANCEL),
                                               "inner " + std::to_string(wxID_CANCEL),
                                               "outer " + std::to_string(wxID_CANCEL)};
    EXPECT_EQ(returned, expected);
    EXPECT_EQ(rounds, 3);
    EXPECT_FALSE(EndInnermostModal()); // nothing left
}

// A modal dialog made before the one nested in it (the window list's order
// is not the nesting): the enabled one is the innermost.
TEST(EndModal, TheInnermostIsTheDialogTheOthersDoNotCover)
{
    wxDialog* nested = nullptr;
    std::vector<std::string> returned;
    int rounds = 0;
    const bool clean = EndedByTheTermination(
        [&] {
            nested = new wxDialog(nullptr, wxID_ANY, "made first, shown inside");
            wxDialog outer(nullptr, wxID_ANY, "made second, shown first");
            outer.CallAfter([&] { returned.push_back("nested " + std::to_string(nested->ShowModal())); });
            returned.push_back("outer " + std::to_string(outer.ShowModal()));
            nested->Destroy();
        },
        [&] { return nested && nested->IsModal(); }, rounds);
    EXPECT_TRUE(clean) << "a loop went on behind its ended window";
    const std::vector<std::string> expected = {"nested " + std::to_string(wxID_CANCEL),
                                               "outer " + std::to_string(wxID_CANCEL)};
    EXPECT_EQ(returned, expected);
    EXPECT_EQ(rounds, 2);
}
