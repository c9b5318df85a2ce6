// "IO extension module test": the test of the I/O extension module (product
// code 9).  Eight check boxes switch the module's eight outputs at once;
// every 100 ms the poll shows the outputs as the module reports them back and
// its eight inputs on LEDs.  It talks only to the module whose handle
// RunTest gets.  GUI thread only.
#pragma once
#include "gui/hardware/moduletestdialog.h"

#include <array>

class wxCheckBox;
class wxCommandEvent;

class TestFerrixDialog : public ModuleTestDialog {
public:
    // The id, position and size are not used: the dialog takes its own.
    TestFerrixDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);

    // Runs the test modally for the module; afterwards all eight outputs
    // are off.  The modal result.
    int RunTest(uint32_t handle);

    // Any of the eight check boxes.
    void OnOutputCheck(wxCommandEvent& event);

    // n = 1..8.
    wxCheckBox* GetOutputBox(int n) const { return m_boxes[size_t(n - 1)]; }
    wxLed* GetOutputLed(int n) const { return m_outputLeds[size_t(n - 1)]; }
    wxLed* GetInputLed(int n) const { return m_inputLeds[size_t(n - 1)]; }
    uint16_t GetOutputWord() const { return m_outputs; }

    static constexpr int PollPeriodMs = 100;

private:
    void Poll() override;

    uint16_t m_outputs = 0;
    std::array<wxCheckBox*, ferrix::kOutputs> m_boxes{};
    std::array<wxLed*, ferrix::kOutputs> m_outputLeds{};
    std::array<wxLed*, ferrix::kOutputs> m_inputLeds{};
};
