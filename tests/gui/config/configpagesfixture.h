// What the tests of the configuration dialog's pages "Input/Output" ..
// "Maintenance" share: a configuration of their own, the dialog with its
// message boxes answered from a list, and the controls found by window name.
#pragma once
#include "config/language.h"
#include "gui/config/configdialog.h"
#include "tests/gui/config/configdialogtest.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"
#include "tests/gui/machine/guitest.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <deque>
#include <vector>

namespace qvtest {

// The dialog; each question takes the next answer of `answers` (Yes when none is left).
class PagesDialog : public ConfigDialog {
public:
    PagesDialog() : ConfigDialog(nullptr, wxID_ANY)
    {
        SetMessageFn([this](const wxString& text, const wxString& caption, long style, int) {
            messages.push_back(caption + ": " + text);
            if (!(style & wxYES_NO))
                return int(wxOK);
            if (answers.empty())
                return int(wxYES);
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    std::vector<wxString> messages;
    std::deque<int> answers;

    template <typename T>
    T* Get(const char* name) const
    {
        T* w = Control<T>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Types into a field as the user does (the field is marked modified).
    void Type(const char* name, const wxString& text)
    {
        if (auto* t = Get<wxTextCtrl>(name)) {
            t->SetValue(text);
            t->MarkDirty();
        }
    }
    // The user's click: the control changes and its event is sent.
    void Click(wxWindow* w, wxEventType type, int value)
    {
        wxCommandEvent ev(type, w->GetId());
        ev.SetEventObject(w);
        ev.SetInt(value);
        w->GetEventHandler()->ProcessEvent(ev);
    }
    void Tick(const char* name, bool on)
    {
        if (auto* c = Get<wxCheckBox>(name)) {
            c->SetValue(on);
            Click(c, wxEVT_CHECKBOX, on);
        }
    }
    void Select(const char* name)
    {
        if (auto* r = Get<wxRadioButton>(name)) {
            r->SetValue(true);
            Click(r, wxEVT_RADIOBUTTON, 1);
        }
    }
    void Choose(wxChoice* c, int n)
    {
        c->SetSelection(n);
        Click(c, wxEVT_CHOICE, n);
    }
    void Choose(const char* name, int n)
    {
        if (auto* c = Get<wxChoice>(name))
            Choose(c, n);
    }
    // Enter pressed in a field.
    void Enter(const char* name)
    {
        if (auto* t = Get<wxTextCtrl>(name)) {
            wxCommandEvent ev(wxEVT_TEXT_ENTER, t->GetId());
            ev.SetEventObject(t);
            t->GetEventHandler()->ProcessEvent(ev);
        }
    }
};

class ConfigPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts from the program's own texts (see ConfigDialogTest).
        LoadLanguage("");
        OpenSmallMillConfiguration();
        GetMachineParams().DrumAxis = -1;
    }
    void TearDown() override { gtest_machine::CloseConfiguration(); }
};

} // namespace qvtest
