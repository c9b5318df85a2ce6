// A resources folder of the test's own home ($QUORV_HOME/resources) whose
// language folder belongs to the test (the other folders link to the
// installed ones), so that a catalogue the test writes never lands in the
// installed or the source tree's language folder.  Its end loads the
// built-in texts again and removes the folder.
//
// Threads: the test's (GUI) thread.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "config/language.h"
#include "config/paths.h"

namespace qvtest {

class OwnLanguageFolder {
public:
    // Ready() is false, with the test failed, when there is no home of the
    // test's own or the folder is there already.
    OwnLanguageFolder()
    {
        namespace fs = std::filesystem;
        const char* home = std::getenv("QUORV_HOME");
        if (!home) {
            ADD_FAILURE() << "the test has no home of its own (QUORV_HOME)";
            return;
        }
        const fs::path own = fs::path(home) / "resources";
        if (fs::exists(own)) {
            ADD_FAILURE() << own << " is there already";
            return;
        }
        m_folder = own;
        try {
            fs::create_directories(Lang());
            const fs::path shipped(Paths::GetResourcesDir().utf8_string());
            for (const auto& entry : fs::directory_iterator(shipped))
                if (entry.path().filename() != "lang")
                    fs::create_directory_symlink(entry.path(), own / entry.path().filename());
        } catch (...) {
            // No destructor runs for a constructor that throws: the next
            // run would find the folder there already.
            std::error_code ignored;
            fs::remove_all(own, ignored);
            throw;
        }
    }
    ~OwnLanguageFolder()
    {
        if (m_folder.empty())
            return;
        LoadLanguage("");
        std::filesystem::remove_all(m_folder);
    }
    OwnLanguageFolder(const OwnLanguageFolder&) = delete;
    OwnLanguageFolder& operator=(const OwnLanguageFolder&) = delete;

    bool Ready() const { return !m_folder.empty(); }
    std::filesystem::path Lang() const { return m_folder / "lang"; }

private:
    std::filesystem::path m_folder;
};

} // namespace qvtest
