#include "machine/predefinedsets.h"

#include <filesystem>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

int InstallPredefinedSets(const wxString& from, const wxString& to, bool* ok)
{
    int copied = 0;
    bool allOk = true;
    std::error_code ec;
    const fs::path source(from.utf8_string());
    const fs::path target(to.utf8_string());
    if (!fs::is_directory(source, ec)) {
        if (ok)
            *ok = true;
        return 0;
    }
    for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const fs::path dest = target / fs::relative(it->path(), source, ec);
        if (ec || fs::exists(dest, ec))
            continue;
        fs::create_directories(dest.parent_path(), ec);
        const fs::path temp = dest.string() + ".part";
        if (!ec && fs::copy_file(it->path(), temp, fs::copy_options::overwrite_existing, ec) && !ec) {
            fs::rename(temp, dest, ec);
            if (!ec) {
                ++copied;
                continue;
            }
        }
        fs::remove(temp, ec);
        allOk = false;
        ec.clear();
    }
    if (ok)
        *ok = allOk && !ec;
    return copied;
}

wxString MacroSetFolder(int type)
{
    static const char* const kFolders[] = {"Mill", "Laser", "Engraver", "Knife", "Foam", "Plasma", "Waterjet"};
    if (type < 0 || type >= static_cast<int>(std::size(kFolders)))
        return wxString();
    return kFolders[type];
}

int InstallMacroSet(const wxString& from, int type, const wxString& to, bool* ok)
{
    const wxString folder = MacroSetFolder(type);
    if (folder.empty() || to.empty()) {
        if (ok)
            *ok = folder.empty(); // an unknown type has no set; no folder is a failure
        return 0;
    }
    return InstallPredefinedSets(from + "/" + folder, to, ok);
}

int InstallManuals(const wxString& from, const wxString& to, bool* ok)
{
    int copied = 0;
    bool allOk = true;
    std::error_code ec;
    const fs::path source(from.utf8_string());
    const fs::path target(to.utf8_string());
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".pdf")
            continue;
        const fs::path dest = target / it->path().filename();
        std::error_code e2;
        if (fs::exists(dest, e2) && fs::last_write_time(dest, e2) >= fs::last_write_time(it->path(), e2) && !e2)
            continue;
        fs::create_directories(target, e2);
        const fs::path temp = dest.string() + ".part";
        if (!e2 && fs::copy_file(it->path(), temp, fs::copy_options::overwrite_existing, e2) && !e2) {
            fs::rename(temp, dest, e2);
            if (!e2) {
                ++copied;
                continue;
            }
        }
        fs::remove(temp, e2);
        allOk = false;
    }
    if (ok)
        *ok = allOk;
    return copied;
}
