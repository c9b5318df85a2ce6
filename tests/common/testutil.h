// Small helpers shared by the tests.
#pragma once
#include <filesystem>
#include <string>

namespace qvtest {

// A fresh folder under the system's temporary folder, removed again by the
// destructor.  With `asHome` the folder also becomes QUORV_HOME for the life
// of the object, so every folder of the program lies inside it.
class TempDir {
public:
    explicit TempDir(bool asHome = true);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
    bool m_home;
    std::string m_oldHome;
    bool m_hadHome = false;
};

// Gives the test program a home of its own for its whole run: QUORV_HOME
// names a fresh folder, removed when the program exits.  Tests that do not
// make a home of their own then never read or write the user's own
// configuration (~/.config/quorvane2), nor the files of a test run of
// another tree beside them.  Call it once, at the top of main.
void UseOwnHome();

// Whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& p);
// Writes bytes exactly as given (no line-end conversion).
void WriteFile(const std::filesystem::path& p, const std::string& bytes);

// A file whose reading delivers fewer bytes than its size claims (a kernel
// attribute file of /sys), as a file cut while it is read does; empty when
// the machine has none.
std::filesystem::path ShortReadFile();

// The source tree's tests/ folder (for corpora and fixtures).
std::filesystem::path SourceTestsDir();

} // namespace qvtest
