// The language chooser dialog with catalogues in the lang folder.
#include <gtest/gtest.h>

#include "config/language.h"
#include "config/messages.h"
#include "gui/config/languagechooser.h"
#include "../../common/messageboxes.h"
#include "../../common/testutil.h"
#include "../../config/mofile.h"

#include <filesystem>
#include <functional>
#include <wx/choicdlg.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/wx.h>

namespace fs = std::filesystem;

namespace {

struct SeenDialog {
    wxString title;
    wxArrayString items;
    int selection = -2;
};

wxListBox* FindList(wxWindow* w)
{
    for (wxWindow* c : w->GetChildren()) {
        if (auto* l = dynamic_cast<wxListBox*>(c))
            return l;
        if (auto* l = FindList(c))
            return l;
    }
    return nullptr;
}

// Answers the next modal chooser: records what it showed, selects
// `select` (when >= 0) and ends it with `answer`.
void AnswerChooser(SeenDialog* seen, int select, int answer)
{
    wxTheApp->CallAfter([=] {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dlg = dynamic_cast<wxSingleChoiceDialog*>(w);
            if (!dlg || !dlg->IsModal())
                continue;
            seen->title = dlg->GetTitle();
            seen->selection = dlg->GetSelection();
            if (auto* list = FindList(dlg))
                seen->items = list->GetStrings();
            if (select >= 0)
                dlg->SetSelection(select);
            dlg->EndModal(answer);
            return;
        }
        AnswerChooser(seen, select, answer); // not up yet
    });
}

class Chooser : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_prevLog = wxLog::SetActiveTarget(new wxLogStderr);
        m_lang = m_home / "resources" / "lang";
        fs::create_directories(m_lang);
    }
    void TearDown() override
    {
        LoadLanguage("");
        delete wxLog::SetActiveTarget(m_prevLog);
    }
    void Catalogues()
    {
        qvtest::WriteMoFile(m_lang / "Deutsch.mo", {{"Please choose a language:", "Bitte Sprache waehlen:"}});
        qvtest::WriteMoFile(m_lang / "Francais.mo", {{"Please choose a language:", "Choisissez une langue :"}});
    }
    int Index(const SeenDialog& s, const char* name) const { return s.items.Index(name); }

    qvtest::TempDir m_home;
    fs::path m_lang;
    wxLog* m_prevLog = nullptr;
};

} // namespace

TEST_F(Chooser, PreselectsStoredNameAndLoadsTheChoice)
{
    Catalogues();
    SeenDialog seen;
    wxString language = "Francais";
    AnswerChooser(&seen, -1, wxID_OK);
    EXPECT_TRUE(ChooseLanguage(nullptr, "Quorvane2 translation", language));
    EXPECT_EQ(seen.title, "Quorvane2 translation");
    ASSERT_EQ(seen.items.size(), 3u); // the two catalogues and the program's own English
    EXPECT_NE(Index(seen, "English"), wxNOT_FOUND);
    EXPECT_EQ(seen.selection, Index(seen, "Francais"));
    EXPECT_EQ(language, "Francais");
    EXPECT_EQ(wxGetTranslation("Please choose a language:"), "Choisissez une langue :");

    SeenDialog again;
    AnswerChooser(&again, Index(seen, "Deutsch"), wxID_OK);
    EXPECT_TRUE(ChooseLanguage(nullptr, "c", language));
    EXPECT_EQ(language, "Deutsch");
    EXPECT_EQ(GetLoadedLanguage(), "Deutsch");
    EXPECT_EQ(wxGetTranslation("Please choose a language:"), "Bitte Sprache waehlen:");
}

TEST_F(Chooser, CancelChangesNothing)
{
    Catalogues();
    ASSERT_TRUE(LoadLanguage("Deutsch"));
    wxString language = "Deutsch";
    SeenDialog seen;
    AnswerChooser(&seen, -1, wxID_CANCEL);
    EXPECT_FALSE(ChooseLanguage(nullptr, "c", language));
    EXPECT_EQ(language, "Deutsch");
    EXPECT_EQ(GetLoadedLanguage(), "Deutsch");
    EXPECT_EQ(seen.selection, Index(seen, "Deutsch"));
}

TEST_F(Chooser, EnglishIsStoredLikeAnyChoice)
{
    // Without catalogues, and beside them: "English" is stored as chosen and
    // loads the program's own texts (so the next start does not ask again).
    for (bool catalogues : {false, true}) {
        if (catalogues)
            Catalogues();
        for (const wxString start : {"", "Deutsch"}) {
            wxString language = start;
            SeenDialog seen;
            AnswerChooser(&seen, catalogues ? 2 : 0, wxID_OK);
            EXPECT_TRUE(ChooseLanguage(nullptr, "c", language));
            EXPECT_EQ(language, "English");
            ASSERT_EQ(seen.items.size(), catalogues ? 3u : 1u);
            EXPECT_EQ(seen.items.Last(), "English");
            EXPECT_EQ(GetLoadedLanguage(), "");
            EXPECT_EQ(wxGetTranslation("Please choose a language:"), "Please choose a language:");
            EXPECT_TRUE(LoadLanguage(language));
        }
    }
}

// A catalogue that does not load is reported, and the language in use stays
// loaded and chosen: nothing stores the broken name, which would bring the
// question back at every start.
TEST_F(Chooser, CatalogueThatFailsToLoadIsReportedAndTheLanguageInUseStays)
{
    Catalogues();
    qvtest::WriteFile(m_lang / "Broken.mo", "no catalogue");
    ASSERT_TRUE(LoadLanguage("Deutsch"));
    qvtest::g_boxes.clear();
    const MessageBoxHandler old = SetMessageBoxHandler(&qvtest::RecordBox);
    wxString language = "Deutsch";
    // The chooser's rows: "Broken" is found among them before it is picked.
    SeenDialog first;
    AnswerChooser(&first, -1, wxID_CANCEL);
    EXPECT_FALSE(ChooseLanguage(nullptr, "c", language));
    const int broken = Index(first, "Broken");
    ASSERT_NE(broken, wxNOT_FOUND);
    SeenDialog seen;
    AnswerChooser(&seen, broken, wxID_OK);
    EXPECT_FALSE(ChooseLanguage(nullptr, "c", language));
    SetMessageBoxHandler(old);
    EXPECT_EQ(language, "Deutsch");
    EXPECT_EQ(GetLoadedLanguage(), "Deutsch");
    EXPECT_EQ(wxGetTranslation("Please choose a language:"), "Bitte Sprache waehlen:");
    ASSERT_EQ(qvtest::g_boxes.size(), 1u);
    EXPECT_TRUE(qvtest::g_boxes[0].StartsWith("The language file ")) << qvtest::g_boxes[0];
    EXPECT_TRUE(qvtest::g_boxes[0].EndsWith("Broken.mo could not be loaded.")) << qvtest::g_boxes[0];
}
