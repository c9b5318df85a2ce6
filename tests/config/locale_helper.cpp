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
    // Compile de_DE.UTF-8 into a folder of this process and point glibc at it.
    static std::string dir;
    if (dir.empty()) {
        dir = (std::filesystem::temp_directory_path() / ("qvtest-locale-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir);
        std::string cmd = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0 && !std::filesystem::exists(dir + "/de_DE.UTF-8"))
            return nullptr;
        setenv("LOCPATH", dir.c_str(), 1);
        std::atexit([] { std::error_code ec; std::filesystem::remove_all(dir, ec); });
    }
    if (TryGerman(loc))
        return loc;
    return nullptr;
}

} // namespace qvtest
