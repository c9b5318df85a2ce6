// Screenshots of the windows that GUI tests show, for a person to review.
// Each picture is written as <build>/screens/<name>.png; the suite never
// compares pictures.  GUI thread only.
#pragma once
#include <filesystem>
#include <string>

class wxWindow;

namespace qvtest {

// The folder the screenshots go to (created on first use).
std::filesystem::path ScreenshotDir();

// Shows `win` if it is hidden, lets it paint (bounded: at most about two
// seconds of event processing) and saves what the X server shows of it as
// <ScreenshotDir()>/<name>.png.  `name` may contain letters, digits, '_',
// '-' and '.'; anything else becomes '_'.  Returns the file written, or an
// empty path when nothing could be captured (the reason goes to stderr;
// a test does not fail for it).
std::filesystem::path SaveScreenshot(wxWindow* win, const std::string& name);

} // namespace qvtest
