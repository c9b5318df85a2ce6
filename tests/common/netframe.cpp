// The operator of a first connection through "Hardware...", for the main
// window's network tests.
#include "tests/common/netframe.h"

#include "gui/hardware/estoptestdialog.h"
#include "gui/hardware/hardwaredialog.h"
#include "moduleemulator.h"
#include "tests/common/screenshot.h"
#include "tests/gui/machine/guitest.h"

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/timer.h>

namespace qvtest {

// `module` is kept as a reference, so it must outlive the operator. The mask is the whole input
// word with the button released: estopBit 3 gives 1u << 3 = 8.
ConnectingOperator::ConnectingOperator(emu::EmulatedModule& module, int estopBit, std::string screenshots)
    : m_module(module), m_released(1u << estopBit), m_screenshots(std::move(screenshots))
{
}

HardwareAnswer ConnectingOperator::AskHardwareProblem(wxWindow*)
{
    ++problemsAsked;
    return HardwareAnswer::DemoMode;
}

void ConnectingOperator::RunHardwareDialog(wxWindow* parent)
{
    ++dialogs;
    struct Dialog : public HardwareDialog {
        using HardwareDialog::HardwareDialog;
        void PauseBetweenSteps() override {}
    } dialog(parent);
    wxListBox* found = dialog.GetDetectedList();
    // The count is tested first, so detected[0] is not read from an empty list.
    if (found->GetCount() == 0 || !dialog.Lists().detected[0].hasRecord) {
        ADD_FAILURE() << "no module found";
        return;
    }
    found->SetSelection(0);
    // SetSelection sends no event in wxWidgets, so the handler is called by hand with the index it
    // expects.
    wxCommandEvent select(wxEVT_LISTBOX, found->GetId());
    select.SetInt(0);
    dialog.OnDetectedSelected(select);
    wxCommandEvent click(wxEVT_BUTTON);
    dialog.OnConnect(click);
    // ShowAndApply does not return until the selection is over, so the timer that plays the
    // operator has to run before it. It is stopped while `dialog`, which it captures by reference,
    // still exists.
    wxTimer hand;
    hand.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { Operate(dialog); });
    hand.Start(20);
    gtest_machine::ModalScript watchdog({});
    dialog.ShowAndApply();
    hand.Stop();
    EXPECT_FALSE(watchdog.TimedOut());
}

void ConnectingOperator::Operate(HardwareDialog& dialog)
{
    // As long as the hardware selection itself is modal, a tick accepts it and looks no further;
    // later ticks reach the Safety Test below.
    if (dialog.IsModal()) {
        if (!m_screenshots.empty())
            SaveScreenshot(&dialog, m_screenshots + "_hardware_dialog");
        dialog.EndModal(wxID_OK);
        return;
    }
    for (wxWindow* w : wxTopLevelWindows) {
        auto* test = dynamic_cast<EstopTestDialog*>(w);
        if (!test || !test->IsModal())
            continue;
        if (estopSteps++ == 0) {
            // Whether the whole request is shown.
            wxStaticText* line = test->GetRequestLine();
            requestText = line->GetLabel();
            requestFits = line->GetSize().x >= line->GetBestSize().x &&
                          test->GetClientSize().x >= line->GetBestSize().x;
            if (!m_screenshots.empty())
                SaveScreenshot(test, m_screenshots + "_safety_test");
        }
        releaseAsked = releaseAsked || !test->IsExpectingPress();
        lastRequest = test->GetRequestLine()->GetLabel();
        // estopSteps already counts this poll: with cancelAfter 3, polls 1 to 3 are answered and
        // the fourth cancels.
        if (cancelAfter > 0 && estopSteps > cancelAfter) {
            test->EndModal(wxID_CANCEL);
            continue;
        }
        // The input is active low: pressed writes 0, released writes the mask, 8 for bit 3.
        m_module.SetInputs(test->IsExpectingPress() ? 0 : m_released);
    }
}

} // namespace qvtest
