/*
 * Copies shipped files into the user's folders and reads axis values from a shipped parameter set.
 * InstallPredefinedSets does the recursive copying, and InstallMacroSet narrows it to one machine
 * type's subfolder through MacroSetFolder. ReadShippedSet uses the same folder names to choose an
 * .ini file and pass it to MachineParams. InstallManuals has its own loop, because it also
 * replaces files that are out of date. Both copy loops write a ".part" file first and rename it,
 * so an interrupted copy never stands under the final name.
 */
#include "machine/predefinedsets.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

#include "config/parafile.h"
#include "machine/machineparams.h"

namespace fs = std::filesystem;

int InstallPredefinedSets(const wxString& from, const wxString& to, bool* ok)
{
    int copied = 0;
    bool allOk = true;
    std::error_code ec;
    const fs::path source(from.utf8_string());
    const fs::path target(to.utf8_string());
    // A source that is not a directory counts as nothing to install, not as a failure.
    if (!fs::is_directory(source, ec)) {
        if (ok)
            *ok = true;
        return 0;
    }
    for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        // The path relative to the source is kept, so subfolders reappear below the target.
        const fs::path dest = target / fs::relative(it->path(), source, ec);
        if (ec || fs::exists(dest, ec))
            continue;
        fs::create_directories(dest.parent_path(), ec);
        const fs::path temp = dest.string() + ".part";
        // A ".part" file left by an interrupted run is overwritten here.
        if (!ec && fs::copy_file(it->path(), temp, fs::copy_options::overwrite_existing, ec) && !ec) {
            // The rename comes last because a later run skips any existing target: a half-written
            // file under the final name would never be completed.
            fs::rename(temp, dest, ec);
            if (!ec) {
                ++copied;
                continue;
            }
        }
        // Removes the partial copy. The failure stays in allOk while the walk goes on to the next
        // file.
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
    // Seven names give the valid range 0..6, so type 7 or -1 yields an empty string.
    if (type < 0 || type >= static_cast<int>(std::size(kFolders)))
        return wxString();
    return kFolders[type];
}

int InstallMacroSet(const wxString& from, int type, const wxString& to, bool* ok)
{
    const wxString folder = MacroSetFolder(type);
    // Without this check an unknown type would make the source path the whole macros folder and
    // copy the sets of all machine types.
    if (folder.empty() || to.empty()) {
        if (ok)
            *ok = folder.empty(); // an unknown type has no set; no folder is a failure
        return 0;
    }
    return InstallPredefinedSets(from + "/" + folder, to, ok);
}

bool ReadShippedSet(const wxString& from, int type, const wxString& descr, MachineParams& out, wxString& name)
{
    const wxString folder = MacroSetFolder(type);
    if (folder.empty())
        return false;
    std::error_code ec;
    std::vector<fs::path> sets;
    for (fs::directory_iterator it(fs::path((from + "/" + folder).utf8_string()), ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().extension() == ".ini" && it->is_regular_file(ec))
            sets.push_back(it->path());
    // Directory iteration has no defined order; sorting makes the default and the choice between
    // equal descriptions repeatable.
    std::sort(sets.begin(), sets.end());
    // The set the description names, else the first.
    const fs::path* chosen = sets.empty() ? nullptr : &sets.front();
    for (const fs::path& p : sets) {
        ParaFile file(ParaFile::ReadOnly);
        if (!file.OpenPath(wxString::FromUTF8(p.string())))
            continue;
        wxString d;
        for (wxString section = file.NextSection(); !section.empty(); section = file.NextSection())
            if (section == "MachineParameters" && file.ReadText("MachineDescr", &d))
                break;
        file.Close();
        // An empty description never matches, so the first set stays chosen.
        if (!descr.empty() && d == descr) {
            // The pointer refers into `sets`, which must not change from here to the end of the
            // function.
            chosen = &p;
            break;
        }
    }
    if (!chosen)
        return false;
    ParaFile file(ParaFile::ReadOnly);
    if (!file.OpenPath(wxString::FromUTF8(chosen->string())))
        return false;
    bool read = false;
    for (wxString section = file.NextSection(); !section.empty() && !read; section = file.NextSection())
        if (section == "MachineParameters") {
            out.ReadAxes(file);
            read = true;
        }
    file.Close();
    // The name is set only after the axes were read; a file without the section leaves both
    // outputs untouched.
    if (read)
        name = wxString::FromUTF8(chosen->stem().string());
    return read;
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
        // A separate error code keeps a failed file from ending the walk, whose condition tests
        // `ec`.
        std::error_code e2;
        // A copy with the same or a later write time is kept.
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
