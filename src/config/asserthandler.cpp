/*
 * Hooks a callback into the toolkit that counts each failed assertion per thread before reporting
 * it; with wxDEBUG_LEVEL 0 the callback is compiled out and the count stays 0.
 */
#include "config/asserthandler.h"

#include <cstdio>
#include <wx/debug.h>

#include "config/logging.h"

namespace {

thread_local unsigned long t_assertions = 0;

#if wxDEBUG_LEVEL
void ProgramAssertHandler(const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg)
{
    ++t_assertions;
    const wxString text = wxString::Format("assertion %s failed in %s() at %s(%d): %s", cond, func, file, line, msg);
    // The text goes in as an argument, never as the format, so a condition like "n % 2 == 0"
    // prints unchanged.
    if (IsLogFileOpen())
        LogMessage(LOG_ALWAYS | 1, "%s", static_cast<const char*>(text.utf8_str()));
    else
        std::fprintf(stderr, "%s\n", static_cast<const char*>(text.utf8_str()));
}
#endif

} // namespace

bool InstallAssertHandler()
{
#if wxDEBUG_LEVEL
    wxSetAssertHandler(&ProgramAssertHandler);
    return true;
#else
    return false;
#endif
}

bool IsAssertHandlerInstalled()
{
#if wxDEBUG_LEVEL
    // Compares the live pointer, so a later wxSetAssertHandler call with another handler turns
    // this false.
    return wxTheAssertHandler == &ProgramAssertHandler;
#else
    return false;
#endif
}

unsigned long AssertionsOnThisThread() { return t_assertions; }
