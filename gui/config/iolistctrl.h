// The two lists of the "Input/Output" page of the machine configuration
// dialog: the input signals and the output pin slots of the I/O mapping,
// each with the selection the page's buttons act on.  The signals belong
// to the mapping; the lists only point at them and are refilled after
// every change.  GUI thread only.
#pragma once
#include <wx/listctrl.h>

class AxisConfig;
class InputSignal;
class IoPin;
class OutputSignal;

class InputListCtrl : public wxListCtrl {
public:
    InputListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                  const wxValidator& validator = wxDefaultValidator, const wxString& name = wxListCtrlNameStr)
        : wxListCtrl(parent, id, pos, size, style, validator, name)
    {
    }

    InputSignal* selectedSignal = nullptr;
    long selectedRow = -1;
    // The assignment that words the axis descriptions; null: the global one.
    const AxisConfig* axisConfig = nullptr;
};

class OutputListCtrl : public wxListCtrl {
public:
    OutputListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                   const wxValidator& validator = wxDefaultValidator, const wxString& name = wxListCtrlNameStr)
        : wxListCtrl(parent, id, pos, size, style, validator, name)
    {
    }

    OutputSignal* selectedSignal = nullptr;
    // The pin slot of the selected row, inside the selected signal.
    IoPin* selectedPin = nullptr;
    long selectedRow = -1;
};
