// The NC corpus of tests/interp/corpus: one small program per feature and
// per error path (*.nc; sub.nc and rec.nc are their sub-programs, macros/
// their macro files), each with the calls a machine stage must receive in
// <name>.expected.  The recording stage run compares the whole text; the
// simulated machine run compares how the run ended, its messages and where
// the machine stands.
//
// QV_CORPUS_BLESS=1 in the environment rewrites the expected files from the
// recording run (review the difference before committing it).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/testutil.h"

namespace corpus {

inline std::filesystem::path Dir() { return qvtest::SourceTestsDir() / "interp" / "corpus"; }

// The programs of the corpus (file names), sorted.
inline std::vector<std::string> Programs()
{
    std::vector<std::string> v;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Dir(), ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && e.path().extension() == ".nc" && name != "sub.nc" && name != "rec.nc")
            v.push_back(name);
    }
    std::sort(v.begin(), v.end());
    return v;
}

// Copies the programs into `home`/programs and the macro files into
// `home`/macros; the path of the copied program `name`.
inline std::filesystem::path Prepare(const std::filesystem::path& home, const std::string& name)
{
    namespace fs = std::filesystem;
    fs::create_directories(home / "programs");
    fs::create_directories(home / "macros");
    for (const auto& e : fs::directory_iterator(Dir())) {
        if (e.is_regular_file() && e.path().extension() == ".nc")
            fs::copy_file(e.path(), home / "programs" / e.path().filename(), fs::copy_options::overwrite_existing);
    }
    for (const auto& e : fs::directory_iterator(Dir() / "macros"))
        fs::copy_file(e.path(), home / "macros" / e.path().filename(), fs::copy_options::overwrite_existing);
    return home / "programs" / name;
}

inline std::string ExpectedPath(const std::string& name)
{
    return (Dir() / (name.substr(0, name.size() - 3) + ".expected")).string();
}

inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> v;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        v.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return v;
}

inline std::vector<std::string> Expected(const std::string& name)
{
    return SplitLines(qvtest::ReadFile(ExpectedPath(name)));
}

inline bool Blessing()
{
    const char* b = std::getenv("QV_CORPUS_BLESS");
    return b && *b == '1';
}

// The lines of an expected text that start with `prefix`.
inline std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> v;
    for (const std::string& s : lines)
        if (s.rfind(prefix, 0) == 0)
            v.push_back(s);
    return v;
}

// The test name of a program: its file name without ".nc", every character
// other than a letter or digit as '_'.
inline std::string TestName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string n = info.param.substr(0, info.param.size() - 3);
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
}

} // namespace corpus
