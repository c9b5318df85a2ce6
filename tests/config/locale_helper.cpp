#include "locale_helper.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <wx/log.h>
#include <wx/numformatter.h>

namespace qvtest {

namespace {
bool TryGerman(std::unique_ptr<wxLocale>& out)
{
    wxLogNull quiet;
    auto loc = std::make_unique<wxLocale>();
    if (loc->Init(wxLANGUAGE_GERMAN, wxLOCALE_DONT_LOAD_DEFAULT) &&
        wxNumberFormatter::GetDecimalSeparator() == ',') {
        out = std::move(loc);
        return true;
    }
    return false;
}
} // namespace

std::unique_ptr<wxLocale> MakeCommaLocale()
{
    std::unique_ptr<wxLocale> loc;
    if (TryGerman(loc))
        return loc;
    // de_DE.UTF-8 from the build tree's cache, compiled there by the first
    // case that needs it: into a folder of this process, then moved in place
    // (a case beside it that got there first wins, and its copy is kept).
    static bool pointed = false;
    if (!pointed) {
        namespace fs = std::filesystem;
        const fs::path dir = fs::path(QV_TEST_CACHE_DIR) / "locale";
        const fs::path target = dir / "de_DE.UTF-8";
        std::error_code ec;
        if (!fs::exists(target / "LC_NUMERIC", ec)) {
            const fs::path own = dir / ("tmp-" + std::to_string(getpid()));
            fs::create_directories(own, ec);
            const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (own / "de_DE.UTF-8").string() +
                                    "' >/dev/null 2>&1";
            const bool made = std::system(cmd.c_str()) == 0 || fs::exists(own / "de_DE.UTF-8" / "LC_NUMERIC", ec);
            if (made && !fs::exists(target, ec))
                fs::rename(own / "de_DE.UTF-8", target, ec);
            fs::remove_all(own, ec);
            if (!fs::exists(target / "LC_NUMERIC", ec))
                return nullptr;
        }
        setenv("LOCPATH", dir.c_str(), 1);
        pointed = true;
    }
    if (TryGerman(loc))
        return loc;
    return nullptr;
}

} // namespace qvtest
