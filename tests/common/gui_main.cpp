// Test main of the GUI tests: a wx application on the X display that
// test.sh provides.  Listing the tests needs no display.
#include <gtest/gtest.h>
#include <wx/wx.h>
#include <gtk/gtk.h>
#include <chrono>
#include <cstring>
#include <thread>

#include "gui/app/quorvane2app.h"

namespace {
// The program's application object without its start-up, so that
// wxGetApp() works in the code under test; nothing is opened or locked.
class TestApp : public Quorvane2App {
public:
    bool OnInit() override { return true; }
    int OnExit() override { return 0; }
};
// A loaded X server can refuse a connection for a moment (all client slots
// taken while other test programs are still closing theirs, or the toolkit's
// own opening of the display failing right after a probe succeeded): the
// toolkit is initialised here, retried for a bounded time, before wx
// initialises it once more (which then finds the display open) instead of
// failing the test program at its start.
bool OpenToolkitDisplay(int& argc, char** argv)
{
    // As wx does: the toolkit leaves the C library's locale alone.
    gtk_disable_setlocale();
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (gtk_init_check(&argc, &argv)) {
            if (attempt > 0)
                fprintf(stderr, "the X display was opened at attempt %d\n", attempt + 1);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!OpenToolkitDisplay(argc, argv))
        fprintf(stderr, "the X display does not accept a connection\n");
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "cannot start the wx application (is DISPLAY set?)\n");
        return 2;
    }
    // The toolkit log goes to stderr, as the program sends it to its log
    // file: the default log window is modal and would wait, at the next idle
    // time or at the exit, for a click nobody gives.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
