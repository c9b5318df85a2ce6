/*
 * Keeps one short text in a file below the store folder, which comes from SetStoreDir, else from
 * the environment, else from a fixed path. Reading and writing both ask for the folder anew on
 * every call, so a change applies from the next one. Writing replaces the file through a rename,
 * so a reader finds either the old text or the new one.
 */
#include "platform/storeregistry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxChars = 99;
constexpr const char* kKey = "ZuvIve";
constexpr const char* kValue = "ZuvIve";

// Guards g_storeDir only; file access happens outside the lock.
std::mutex g_dirLock;
wxString g_storeDir;

fs::path ValuePath() { return fs::path(StoreRegistry::GetStoreDir().utf8_string()) / kKey / kValue; }

} // namespace

void StoreRegistry::SetStoreDir(const wxString& folder)
{
    std::lock_guard<std::mutex> lock(g_dirLock);
    g_storeDir = folder;
}

wxString StoreRegistry::GetStoreDir()
{
    {
        std::lock_guard<std::mutex> lock(g_dirLock);
        if (!g_storeDir.empty())
            return g_storeDir;
    }
    const char* home = std::getenv("QUORV_HOME");
    if (home && *home)
        return wxString::FromUTF8((fs::path(home) / "machine").string());
    return "/var/lib/quorvane2";
}

void StoreRegistry::ReadRunTimer(wxString& text)
{
    text.clear();
    std::error_code ec;
    const fs::path p = ValuePath();
    if (!fs::is_regular_file(p, ec))
        return;
    // Longer than the store's buffer (99 characters of up to 4 bytes) reads
    // as nothing; so does a file that cannot be read.
    auto size = fs::file_size(p, ec);
    // The limit is 99 * 4 = 396 bytes, a cheap test before loading. A text of 120 ASCII characters
    // passes it and is refused by the character count below.
    if (ec || size > kMaxChars * 4)
        return;
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    wxString value = wxString::FromUTF8(bytes.data(), bytes.size());
    // FromUTF8 gives an empty string for invalid UTF-8, so empty text from a file with bytes in it
    // means a decoding failure.
    if (value.length() > kMaxChars || (value.empty() && !bytes.empty()))
        return;
    text = value;
}

bool StoreRegistry::WriteRunTimer(const wxString& text)
{
    std::error_code ec;
    const fs::path p = ValuePath();
    fs::create_directories(p.parent_path(), ec);
    if (ec)
        return false;
    // In the same folder as the target, because a rename cannot cross file systems.
    const fs::path tmp = p.string() + ".new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        const wxScopedCharBuffer utf8 = text.utf8_str();
        out.write(utf8.data(), static_cast<std::streamsize>(utf8.length()));
        // Flushed here so that a write error, such as a full disk, shows in the stream state
        // before the old file is replaced.
        out.flush();
        if (!out) {
            out.close();
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, p, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}
