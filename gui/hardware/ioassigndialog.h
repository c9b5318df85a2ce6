// "Assign input pin" / "Assign output pin" / "Select MODBUS register": the
// modal dialog that edits one binding of the I/O mapping (an input signal,
// one pin of an output signal, or the Modbus read register of an axis).  It
// never writes the mapping: a run hands the edited values back and the
// caller applies them, running the dialog again when the mapping refuses.
//
// While open it shows the inputs of the selected module live (a 100 ms
// timer reads the module's input word, which the machine's I/O cycle keeps
// up to date) and, in output mode, switches a module output at once when
// its box is clicked (the controller's buffered output command).  Outputs
// switched that way are set back when a run ends.  A module whose link the
// driver has given up ends the live display with a message.
//
// Threads: GUI thread only.  The input and output words are atomics shared
// with the machine worker; the controller port takes its own locks.  The
// switch may wait for a free send buffer of the module, at most until the
// driver declares the link lost.
#pragma once
#include "gui/hardware/ioassignlists.h"
#include "io/iopins.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>
#include <vector>

class ModbusRegister;
class wxCheckBox;
class wxCheckListBox;
class wxChoice;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

class IoAssignDialog : public wxDialog {
public:
    // The position is not used: the dialog takes the default position.
    explicit IoAssignDialog(wxWindow* parent, const wxPoint& pos = wxDefaultPosition);
    ~IoAssignDialog() override;

    // Before the first run: the analogue range of the signal (values and
    // register values); without a range the no-range values 0, 1, 0, 1.
    void SetRange(bool hasRange, double minVal, double maxVal, int minReg, int maxReg);
    void GetRange(double& minVal, double& maxVal, int& minReg, int& maxReg) const;
    bool IsAnalog() const { return m_analog; }

    // The three runs; false (arguments untouched) on Cancel or when no
    // module row is selected.
    bool AddInput(bool isNew, int& signal, IoPin& pin, wxString& description, bool& activeLow);
    bool AddOutput(bool isNew, int& signal, IoPin& pin, wxString& description, int safetyLevel);
    bool SelectModbusRegister(ModbusRegister*& reg);

    // Replaceable for tests: the modal loop of a run (the dialog is shown
    // and the hook returns the result id), and the information boxes.
    std::function<int(IoAssignDialog&)> runModal;
    std::function<void(const wxString& text, const wxString& caption)> tell;

    // Handlers, public so that tests drive the dialog.
    void OnText(wxCommandEvent& event);
    void OnTypeChanged(wxCommandEvent& event);
    void OnActiveLowChanged(wxCommandEvent& event);
    void OnModuleSelected(wxCommandEvent& event);
    void OnRegisterSelected(wxCommandEvent& event);
    void OnPinChecked(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void UpdateRangeFields();

    // Test access: selects a row of a list as a click does (handler run).
    void SelectModuleRow(int row);
    void SelectRegisterRow(int row);
    void HighlightPinRow(int row);
    void ClickPinBox(int row);

    wxListBox* GetModuleList() const { return m_moduleList; }
    wxListBox* GetRegisterList() const { return m_registerList; }
    wxCheckListBox* GetPinList() const { return m_pinList; }
    wxStaticText* GetPinHeader() const { return m_pinHeader; }
    wxStaticText* GetHint() const { return m_hint; }
    wxTextCtrl* GetSignalField() const { return m_signal; }
    wxTextCtrl* GetDescriptionField() const { return m_description; }
    wxChoice* GetTypeChoice() const { return m_type; }
    wxCheckBox* GetActiveLowBox() const { return m_activeLow; }
    wxCheckBox* GetEstopBox() const { return m_clearedOnEstop; }
    // 0 value-from, 1 value-to, 2 register-from, 3 register-to.
    wxTextCtrl* GetRangeField(int i) const { return m_range[i]; }
    int GetSelectionKind() const { return m_kind; }
    int GetChosenPinNumber() const { return m_chosenPin; }
    bool IsLiveDisplayEnded() const { return m_liveEnded; }
    // Outputs switched in this run and not yet set back.
    int GetSwitchedCount() const { return int(m_switched.size()); }

    static constexpr int TimerMs = 100;

private:
    void FillModuleList();
    void PreselectPin(const IoPin& pin);
    // Empties the pin and register lists; the selected module row, or null
    // when it has no pins to offer (none selected, the module not open).
    const ioassign::ModuleRow* StartPinFill();
    // A Modbus device's read (or write) registers and the bits of the chosen one.
    void ShowDeviceRegisters(const ModbusDevice& device, bool writeRegisters);
    void FillInputPins();
    void FillOutputPins();
    void ShowPins(const ioassign::PinRows& pins);
    bool GetChosenPin();
    wxString AlwaysText() const;
    int ShowRun();
    void Tell(const wxString& text, const wxString& caption);
    // The module of the selected row when it is an open module, else null.
    IoModuleBase* SelectedModule() const;
    ModbusDevice* SelectedDevice() const;
    // The signal number of the field (the given one while it is disabled).
    int FieldSignal() const;
    void ReadRangeFields();
    void RestoreSwitchedOutputs();
    bool CheckLink(IoModuleBase* module);

    // Rows parallel to the lists.
    std::vector<int> m_pinRows;
    std::vector<ModbusRegister*> m_registerRows;
    std::vector<ioassign::ModuleRow> m_moduleRows;

    int m_selectedRow = -1;
    int m_chosenPin = 0;
    int m_chosenRegister = -1;
    int m_chosenBit = 0;
    bool m_alwaysRow = false;
    bool m_estop = false;
    bool m_outputMode = false;
    bool m_latencyCritical = false;
    bool m_analog = false;
    // The "active Low" state of a digital input, kept while the type shows
    // "analog/range" and given back when it turns digital again.
    bool m_rememberedActiveLow = false;
    bool m_registerSelection = false;
    // 0 nothing chosen, 1 module pin, 2 logic-array net, 3 Modbus register.
    int m_kind = 0;
    double m_minVal = 0.0, m_maxVal = 1.0;
    int m_minReg = 0, m_maxReg = 1;
    int m_givenSignal = 0;

    // Outputs switched by the test: module, bit and the state before.
    struct Switched {
        IoModuleBase* module;
        int bit;
        bool before;
    };
    std::vector<Switched> m_switched;
    // The selected module stopped answering: no live states any more.
    bool m_liveEnded = false;

    wxTimer m_timer;
    wxTextCtrl* m_signal = nullptr;
    wxChoice* m_type = nullptr;
    wxCheckBox* m_activeLow = nullptr;
    wxTextCtrl* m_description = nullptr;
    wxCheckBox* m_clearedOnEstop = nullptr;
    wxTextCtrl* m_range[4] = {};
    wxStaticText* m_hint = nullptr;
    wxStaticText* m_pinHeader = nullptr;
    wxListBox* m_moduleList = nullptr;
    wxListBox* m_registerList = nullptr;
    wxCheckListBox* m_pinList = nullptr;
};
