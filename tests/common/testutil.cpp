/*
 * File and folder helpers for the tests. TempDir makes a uniquely named folder and can point
 * QUORV_HOME at it, putting the former value back at its end; UseOwnHome holds one such object for
 * the rest of the program's run. The environment belongs to the whole process, so nested homes
 * have to end in reverse order.
 */
#include "testutil.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace qvtest {

TempDir::TempDir(bool asHome) : m_home(asHome)
{
    std::random_device rd;
    for (int i = 0; i < 100; ++i) {
        auto p = std::filesystem::temp_directory_path() /
                 ("qvtest-" + std::to_string(getpid()) + "-" + std::to_string(rd() % 1000000));
        std::error_code ec;
        // create_directory returns false for a folder that exists already, so another run's folder
        // is not adopted; a new number is tried, up to 100 times.
        if (std::filesystem::create_directory(p, ec)) {
            m_path = p;
            break;
        }
    }
    if (m_home) {
        // The value is copied because setenv may invalidate the pointer from getenv. The flag
        // tells a variable that was unset from one that was set but empty.
        if (const char* old = std::getenv("QUORV_HOME")) {
            m_hadHome = true;
            m_oldHome = old;
        }
        setenv("QUORV_HOME", m_path.c_str(), 1);
    }
}

TempDir::~TempDir()
{
    if (m_home) {
        if (m_hadHome)
            setenv("QUORV_HOME", m_oldHome.c_str(), 1);
        else
            unsetenv("QUORV_HOME");
    }
    std::error_code ec;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}

void UseOwnHome()
{
    // A function's static: made before any parameter file is opened, so it
    // is removed only after the files' own static owners have written and
    // closed them at the exit.
    static TempDir home(true);
}

std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    // A file that did not open delivers nothing here, which leaves the string empty.
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const std::filesystem::path& p, const std::string& bytes)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path ShortReadFile()
{
    namespace fs = std::filesystem;
    for (const char* c : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/kernel/profiling",
                          "/sys/class/net/lo/address", "/sys/power/state"}) {
        std::error_code ec;
        if (!fs::is_regular_file(c, ec))
            continue;
        const auto size = fs::file_size(c, ec);
        // Attribute files usually claim a whole page: the loopback address reads as 18 bytes from
        // a size of 4096.
        if (!ec && size > 0 && ReadFile(c).size() < size)
            return c;
    }
    return {};
}

std::filesystem::path SourceTestsDir()
{
    return std::filesystem::path(QV_SOURCE_DIR) / "tests";
}

} // namespace qvtest
