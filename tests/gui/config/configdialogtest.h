// The configuration dialog of the tests: its message boxes answered by the
// test, typing, choosing and ticking as the user does; and the fixture with
// a small three-axis milling machine in a configuration of its own.
#pragma once
#include "config/language.h"
#include "gui/config/configdialog.h"
#include "motion/machinestate.h"
#include "tests/gui/machine/guitest.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

// The dialog with its message boxes answered by the test.
class TestConfigDialog : public ConfigDialog {
public:
    TestConfigDialog() : ConfigDialog(nullptr, wxID_ANY)
    {
        SetMessageFn([this](const wxString& text, const wxString& caption, long style, int) {
            messages.push_back(caption + ": " + text);
            if (style & wxYES_NO)
                return answer;
            return int(wxOK);
        });
    }
    std::vector<wxString> messages;
    int answer = wxYES;

    wxTextCtrl* Text(const wxString& name) const
    {
        auto* t = Control<wxTextCtrl>(name);
        EXPECT_NE(t, nullptr) << name;
        return t;
    }
    // Types into a field as the user does (the field is marked modified).
    void Type(const wxString& name, const wxString& text)
    {
        wxTextCtrl* t = Text(name);
        t->SetValue(text);
        t->MarkDirty();
    }
    void Choose(wxChoice* c, int n)
    {
        c->SetSelection(n);
        wxCommandEvent ev(wxEVT_CHOICE, c->GetId());
        ev.SetEventObject(c);
        ev.SetInt(n);
        c->GetEventHandler()->ProcessEvent(ev);
    }
    void Tick(const wxString& name, bool on)
    {
        auto* c = Control<wxCheckBox>(name);
        ASSERT_NE(c, nullptr) << name;
        c->SetValue(on);
        wxCommandEvent ev(wxEVT_CHECKBOX, c->GetId());
        ev.SetEventObject(c);
        ev.SetInt(on);
        c->GetEventHandler()->ProcessEvent(ev);
    }
    // True when Cancel would close the dialog.
    bool PressCancel()
    {
        wxCommandEvent ev(wxEVT_BUTTON, wxID_CANCEL);
        OnCancel(ev);
        return ev.GetSkipped();
    }
    bool PressSave()
    {
        wxCommandEvent ev(wxEVT_BUTTON, wxID_OK);
        OnSave(ev);
        return ev.GetSkipped();
    }
};

inline std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}


// A configuration of its own with a small three-axis milling machine.
inline void OpenSmallMillConfiguration()
{
    gtest_machine::OpenConfiguration();
    GeneralParams& gp = GetGeneralParams();
    gp.MachineType = 0;
    gp.Language = "";
    MachineParams& mp = GetMachineParams();
    mp.AxisSetIndex = 0; // 3 axis XYZ
    for (AxisParams& a : mp.Axis) {
        a.Resolution = 100;
        a.MaxVelocity = 100;
        a.RefVelocity = 20;
        a.StopAcceler = 1000;
        a.WorkAcceler = 500;
        a.MinPosition = -10;
        a.MaxPosition = 300;
        a.RefTolerance = 1;
    }
    mp.JogSpeed[0] = 100;
    mp.JogSpeed[1] = 1000;
    mp.JogStep[0] = 0.1;
    int ch[NumChannels];
    GetAxisSetChannels(ch, 0, 0);
    GetAxisConfig().Build(ch);
    ConfigDialog::s_lastAxis = 0;
    ConfigDialog::s_showAllVariables = false;
    SetCurrentState(&RealState());
}

class ConfigDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts from the program's own texts, whatever language
        // an earlier test of this program loaded.
        LoadLanguage("");
        OpenSmallMillConfiguration();
        GetGeneralParams().DefaultFeed = 1000;
    }
    void TearDown() override { gtest_machine::CloseConfiguration(); }
    std::filesystem::path ParamDir() const { return std::filesystem::path(Paths::GetParameterDir().utf8_string()); }
};
