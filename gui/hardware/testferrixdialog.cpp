/*
 * Shows a module's eight outputs and eight inputs on LEDs and lets the operator switch the outputs
 * with check boxes. A click changes one bit of the stored output word and sends the whole word at
 * once, without waiting for the poll. The poll runs separately and draws the LEDs from the word
 * the module reports, so an output LED confirms what the module did and not what was clicked. When
 * the modal loop ends, the outputs are switched off.
 */
#include "gui/hardware/testferrixdialog.h"

#include "gui/widgets/wxled.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

using namespace ferrix;

// The base class has already started the poll timer here, but its events arrive through the event
// loop, so no poll runs before the LEDs exist.
TestFerrixDialog::TestFerrixDialog(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&)
    : ModuleTestDialog(parent, _("IO extension module test"), PollPeriodMs)
{
    auto* panel = new wxPanel(this);
    auto led = [&](wxWindow* p) {
        return new wxLed(p, wxID_ANY, wxColour(128, 128, 128), wxColour(0, 255, 0), wxColour(0, 64, 0));
    };

    auto* outputs = new wxStaticBoxSizer(wxVERTICAL, panel, _("Outputs"));
    auto* outGrid = new wxFlexGridSizer(2, kOutputs, 5, 5);
    // The grid fills row by row: all boxes are added before the LEDs so that LED n lands below box
    // n.
    for (int n = 1; n <= kOutputs; ++n) {
        m_boxes[size_t(n - 1)] = new wxCheckBox(outputs->GetStaticBox(), wxID_ANY, wxString::Format("%d", n));
        m_boxes[size_t(n - 1)]->Bind(wxEVT_CHECKBOX, &TestFerrixDialog::OnOutputCheck, this);
        outGrid->Add(m_boxes[size_t(n - 1)], 0, wxALL | wxALIGN_CENTER, 2);
    }
    for (int n = 1; n <= kOutputs; ++n) {
        m_outputLeds[size_t(n - 1)] = led(outputs->GetStaticBox());
        outGrid->Add(m_outputLeds[size_t(n - 1)], 0, wxALL | wxALIGN_CENTER, 2);
    }
    outputs->Add(outGrid, 0, wxALL, 5);

    auto* inputs = new wxStaticBoxSizer(wxVERTICAL, panel, _("Inputs"));
    auto* inGrid = new wxFlexGridSizer(2, kOutputs, 5, 5);
    // Odd inputs in the first row, even ones in the second.
    for (int row = 0; row < 2; ++row)
        for (int pair = 0; pair < 4; ++pair) {
            // The first row gets 1, 3, 5, 7 and the second 2, 4, 6, 8. Each input takes two cells,
            // LED and number, so four pairs fill the eight columns.
            const int n = 2 * pair + 1 + row;
            m_inputLeds[size_t(n - 1)] = led(inputs->GetStaticBox());
            inGrid->Add(m_inputLeds[size_t(n - 1)], 0, wxALL | wxALIGN_CENTER, 2);
            inGrid->Add(new wxStaticText(inputs->GetStaticBox(), wxID_ANY, wxString::Format("%d", n)), 0,
                        wxALL | wxALIGN_CENTER_VERTICAL, 2);
        }
    for (int c = 1; c < 2 * 4; c += 2)
        inGrid->AddGrowableCol(c);
    inputs->Add(inGrid, 0, wxALL | wxEXPAND, 5);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(outputs, 0, wxALL | wxEXPAND, 5);
    column->Add(inputs, 0, wxALL | wxEXPAND, 5);
    panel->SetSizer(column);

    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK, _("Done")));
    buttons->Realize();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxALL | wxEXPAND, 5);
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER, 5);
    SetSizerAndFit(top);
    for (auto* leds : {&m_outputLeds, &m_inputLeds})
        for (wxLed* l : *leds)
            l->SwitchOff();
}

int TestFerrixDialog::RunTest(uint32_t handle)
{
    const int result = RunModal(handle);
    // This must follow RunModal, which stops the timer before it returns.
    m_link->SetOutputs(handle, 0);
    return result;
}

void TestFerrixDialog::OnOutputCheck(wxCommandEvent& event)
{
    for (int n = 1; n <= kOutputs; ++n) {
        wxCheckBox* box = m_boxes[size_t(n - 1)];
        if (event.GetEventObject() != box)
            continue;
        // The link takes the outputs as one word, so the other bits have to be kept: with outputs
        // 1 and 3 on (0x05), clearing box 3 sends 0x01.
        m_outputs = WithOutput(m_outputs, n, box->GetValue());
        m_link->SetOutputs(m_handle, m_outputs);
        return;
    }
}

void TestFerrixDialog::Poll()
{
    uint32_t word = 0;
    // After a failed read the LEDs keep their last state.
    if (!m_link->GetInputs(m_handle, word))
        return;
    // The reported word is used unshifted here, unlike a handset's key word: 0x0104 lights output
    // 3 (bit 2) and input 1 (bit 8).
    for (int n = 1; n <= kOutputs; ++n) {
        UpdateLed(m_outputLeds[size_t(n - 1)], OutputOn(word, n));
        UpdateLed(m_inputLeds[size_t(n - 1)], InputOn(word, n));
    }
}
