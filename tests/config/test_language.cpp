// Listing and loading the language catalogues of the lang folder.
#include <gtest/gtest.h>

#include "config/errors.h"
#include "config/language.h"
#include "config/logging.h"
#include "config/paths.h"
#include "../common/testutil.h"
#include "mofile.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>
#include <wx/intl.h>

namespace fs = std::filesystem;

namespace {

// Gives each test its own home folder with an empty language folder and an open log. The tested
// functions get only names, never a path, so they must find m_lang by themselves below the home
// folder. The log is part of the checks: tests count the lines that listing and loading leave
// there.
class Language : public ::testing::Test {
protected:
    // The data folder has to exist before the log is opened, because OpenLogFile fails when the
    // folder is missing and LogCount would then find nothing.
    void SetUp() override
    {
        m_lang = m_home / "resources" / "lang";
        fs::create_directories(m_lang);
        fs::create_directories(m_home / "data");
        OpenLogFile(wxString::FromUTF8((m_home / "data" / "log.txt").string()));
    }
    // The loaded language is shared by the whole process, so a catalogue left in place would
    // translate the texts of the next test. The log is closed here because m_home is destroyed
    // only after TearDown.
    void TearDown() override
    {
        LoadLanguage("");
        CloseLogFile();
    }
    // Reads the log while it is still open, so it relies on each line reaching the file as it is
    // written. The text may stand anywhere in a line, and the search goes on one character behind
    // each hit.
    size_t LogCount(const std::string& text) const
    {
        const std::string log = qvtest::ReadFile(m_home / "data" / "log.txt");
        size_t n = 0;
        for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1))
            ++n;
        return n;
    }

    qvtest::TempDir m_home;
    fs::path m_lang;
};

} // namespace

TEST_F(Language, ListsCatalogueFilesOnly)
{
    qvtest::WriteMoFile(m_lang / "Deutsch.mo", {{"Hello", "Hallo"}});
    qvtest::WriteMoFile(m_lang / "Francais.mo", {{"Hello", "Bonjour"}});
    // Near misses for the listing: a name that only contains ".mo", a name with a second dot, and
    // a folder named like a catalogue. Only the last extension is cut off, so "Old.v2.mo" is
    // listed as "Old.v2". Its content is no catalogue, which shows that listing does not look into
    // the files.
    qvtest::WriteFile(m_lang / "Deutsch.mo.bak", "x");
    qvtest::WriteFile(m_lang / "Old.v2.mo", "x");
    fs::create_directories(m_lang / "Folder.mo");
    wxArrayString names;
    // An entry from before the call must vanish: ListLanguages replaces the list instead of adding
    // to it.
    names.Add("stale");
    ListLanguages(names);
    std::vector<std::string> got;
    for (const auto& n : names)
        got.emplace_back(n.utf8_str());
    // Folder entries come in no fixed order, so the names are sorted before they are compared.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"Deutsch", "Francais", "Old.v2"}));
    EXPECT_EQ(LogCount("language found: Deutsch.mo"), 1u);
}

TEST_F(Language, SearchPathLoggedOnce)
{
    wxArrayString names;
    // Both calls write to the same fresh log, so a second line for the same folder would raise the
    // count to 2.
    ListLanguages(names);
    ListLanguages(names);
    EXPECT_EQ(LogCount("locale catalog search path: " + (m_home / "resources" / "lang").string()), 1u);
}

TEST_F(Language, MissingFolderGivesEmptyList)
{
    // SetUp has created the folder, so it is taken away again here. The call must cope without
    // throwing and still empty the list it was given.
    fs::remove_all(m_lang);
    wxArrayString names;
    names.Add("stale");
    ListLanguages(names);
    EXPECT_TRUE(names.empty());
}

TEST_F(Language, LoadSwitchAndRemove)
{
    // "Cancel" is only in the first catalogue. That makes it possible to see after the switch
    // whether the old catalogue is really gone.
    qvtest::WriteMoFile(m_lang / "Deutsch.mo", {{"Hello", "Hallo"}, {"Cancel", "Abbrechen"}});
    qvtest::WriteMoFile(m_lang / "Francais.mo", {{"Hello", "Bonjour"}});

    ASSERT_TRUE(LoadLanguage("Deutsch"));
    EXPECT_EQ(GetLoadedLanguage(), "Deutsch");
    EXPECT_EQ(wxGetTranslation("Hello"), "Hallo");
    EXPECT_EQ(wxGetTranslation("Cancel"), "Abbrechen");
    EXPECT_EQ(LogCount("language catalog loaded: Deutsch.mo"), 1u);

    ASSERT_TRUE(LoadLanguage("Francais"));
    EXPECT_EQ(wxGetTranslation("Hello"), "Bonjour");
    // With the old catalogue still in place below the new one this would give "Abbrechen". A text
    // the current catalogue lacks must show as it stands in the program.
    EXPECT_EQ(wxGetTranslation("Cancel"), "Cancel");

    // The empty name is a valid choice: it removes the catalogue and reports success.
    EXPECT_TRUE(LoadLanguage(""));
    EXPECT_EQ(GetLoadedLanguage(), "");
    EXPECT_EQ(wxGetTranslation("Hello"), "Hello");
}

TEST_F(Language, UnloadableCatalogueLeavesNoTranslation)
{
    qvtest::WriteMoFile(m_lang / "Deutsch.mo", {{"Hello", "Hallo"}});
    qvtest::WriteFile(m_lang / "Broken.mo", "this is no catalogue");
    ASSERT_TRUE(LoadLanguage("Deutsch"));
    // A failed load does not keep the previous language. The German texts are dropped and the
    // loaded name becomes empty.
    EXPECT_FALSE(LoadLanguage("Missing"));
    EXPECT_EQ(wxGetTranslation("Hello"), "Hello");
    EXPECT_EQ(GetLoadedLanguage(), "");
    // Loaded again so that the broken file, too, is tried while a working catalogue is in place.
    ASSERT_TRUE(LoadLanguage("Deutsch"));
    {
        // Turns the toolkit's own log messages off for this block, so that an error about the
        // unreadable file does not clutter the test output.
        wxLogNull quiet;
        EXPECT_FALSE(LoadLanguage("Broken"));
    }
    EXPECT_EQ(wxGetTranslation("Hello"), "Hello");
}

// The degree sign: the program's texts write it "^0"; with the program's own
// texts, under a loaded catalogue and after a failed load each shows "°",
// and a catalogue's own translation of such a text wins.
TEST_F(Language, ThePlaceholderOfTheDegreeShowsAsTheSign)
{
    // The catalogue translates "^0/min" but not the bare "^0". Under Deutsch the first must come
    // from the catalogue and the others from the replacement of the placeholder.
    qvtest::WriteMoFile(m_lang / "Deutsch.mo", {{"Hello", "Hallo"}, {"^0/min", "Grad/min"}});
    const wxString degree = wxString::FromUTF8("\xC2\xB0");
    struct Case {
        const char* language;
        bool loads;
        const char* perMinute; // "^0/min" shown as
    };
    // The rows share the loaded language and run in this order. "Missing" follows "Deutsch", so it
    // also shows that the failed load leaves nothing of the German texts. "English" loads although
    // the test writes no file for it.
    const Case cases[] = {
        {"English", true, "\xC2\xB0/min"},
        {"", true, "\xC2\xB0/min"},
        {"Deutsch", true, "Grad/min"},
        {"Missing", false, "\xC2\xB0/min"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(LoadLanguage(c.language), c.loads);
        EXPECT_EQ(wxGetTranslation("^0"), degree);
        EXPECT_EQ(wxGetTranslation("steps/^0"), "steps/" + degree);
        EXPECT_EQ(wxGetTranslation("^0/s"), degree + "/s");
        // Only the "^0" is replaced; the "^2" of the square stays as written.
        EXPECT_EQ(wxGetTranslation("^0/s^2"), degree + "/s^2");
        EXPECT_EQ(wxGetTranslation("^0/min"), wxString::FromUTF8(c.perMinute));
        EXPECT_EQ(wxGetTranslation("mm"), "mm");
        EXPECT_EQ(wxGetTranslation("Hello"), std::string(c.language) == "Deutsch" ? "Hallo" : "Hello");
    }
}

// The words with a message number in brackets ("lower(2)" of the soft-limit
// message, "upper(1)" of the range error): the plain word with the
// program's own texts and after a failed load, a catalogue's own
// translation when it has one.
TEST_F(Language, AWordWithItsMessageNumberShowsWithoutTheNumber)
{
    // Only "lower(2)" is translated. Under Deutsch "lower(1)" must still give "lower", so each
    // numbered word is looked up by itself and does not borrow the translation of its sibling.
    qvtest::WriteMoFile(m_lang / "Deutsch.mo", {{"Hello", "Hallo"}, {"lower(2)", "unteren"}});
    struct Case {
        const char* language;
        const char* lower2;
    } cases[] = {{"English", "lower"}, {"", "lower"}, {"Deutsch", "unteren"}, {"Missing", "lower"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        LoadLanguage(c.language);
        EXPECT_EQ(wxGetTranslation("lower(2)"), wxString::FromUTF8(c.lower2));
        EXPECT_EQ(wxGetTranslation("lower(1)"), "lower");
        EXPECT_EQ(wxGetTranslation("upper(1)"), "upper");
        EXPECT_EQ(wxGetTranslation("upper(2)"), "upper");
    }
}

// A machine's worker prints error texts whenever the machine stops (a lost
// link, an emergency stop), also while the window loads another language.
// Each text it builds meanwhile is one of the languages', whole.
TEST_F(Language, ErrorTextsOnAnotherThreadWhileTheLanguageIsLoaded)
{
    qvtest::WriteMoFile(m_lang / "Deutsch.mo", {{"network communication error", "Netzwerkfehler"},
                                                {"emergency stop switch triggered", "Not-Aus ausgeloest"}});
    // The French catalogue has no text for the emergency stop. While it is loaded the program's
    // own text shows, so the list of valid stop texts has two entries and not three.
    qvtest::WriteMoFile(m_lang / "Francais.mo", {{"network communication error", "erreur de reseau"}});
    ASSERT_TRUE(LoadLanguage("Deutsch"));
    const std::vector<wxString> network = {"network communication error", "Netzwerkfehler", "erreur de reseau"};
    const std::vector<wxString> estop = {"emergency stop switch triggered", "Not-Aus ausgeloest"};
    const auto known = [](const std::vector<wxString>& texts, const wxString& t) {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    };

    std::atomic<bool> stop{false};
    std::atomic<int> texts{0}, unknown{0};
    // Misfits are counted and not reported on the spot; the main thread checks the one total after
    // the join. The counter of texts also tells the main thread that the worker is making
    // progress.
    std::thread worker([&] {
        while (!stop.load()) {
            if (!known(network, Error_t(ERR_NETWORK).GetText()) || !known(estop, Error_t(ERR_ESTOP).GetText()))
                ++unknown;
            ++texts;
        }
    });
    const char* const order[] = {"Francais", "", "Deutsch", "English"};
    // Each of the four names is loaded 100 times. After each load the loop waits until the worker
    // has finished at least one more pair of texts, otherwise all the loads could be over before
    // the worker gets to run. The last round is i = 399, and 399 % 4 = 3 selects "English", which
    // is why the closing check expects the program's own text.
    for (int i = 0; i < 400; ++i) {
        LoadLanguage(order[i % 4]);
        // Some of the worker's texts fall into every load.
        for (int seen = texts.load(); texts.load() == seen;)
            std::this_thread::yield();
    }
    stop = true;
    // The worker uses local variables of this test by reference, so it has to end before they go
    // and before the final count is read.
    worker.join();
    EXPECT_EQ(unknown.load(), 0);
    EXPECT_EQ(Error_t(ERR_NETWORK).GetText(), "network communication error");
}
