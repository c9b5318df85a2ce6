// "Select Controller Hardware": the operator chooses the controller modules
// on the wired network that the machine uses (scan, identify, update,
// rename, connect, disconnect, order, demo mode); ShowAndApply turns the
// choice into the module list of the I/O mapping, "DemoMode" and
// "ControllerAdr", runs the emergency-stop test when the primary controller
// changed and writes "MappingTable.txt" and "ParameterTable.txt".  The lists
// and their rules live in HardwareLists.  Everything runs on the GUI thread;
// the driver (QuorvDriver) is called directly and serialises itself.
#pragma once
#include "gui/hardware/estoptestdialog.h"
#include "gui/hardware/hardwarelists.h"
#include "io/iopins.h"

#include <wx/dialog.h>
#include <wx/timer.h>

class ModuleTestDialog;
class wxButton;
class wxCheckBox;
class wxListBox;
class wxStaticText;

class HardwareDialog : public wxDialog, protected HardwareListHost {
public:
    HardwareDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);
    ~HardwareDialog() override;

    // Runs the dialog modally and applies "Save"; true when the new
    // configuration is applied (modules open, test passed or not needed,
    // both files written).
    bool ShowAndApply();
    bool ControllerChanged() const { return m_controllerChanged; }

    // How the override of the emergency-stop test is checked; by default the
    // stored code, offered to a user with the hardware right.
    void SetEstopOverride(EstopTestDialog::CodeCheck check) { m_estopOverride = std::move(check); }

    // The scan of the network; the number of modules that answered.
    int ScanNetwork();
    void FillConnectedList();

    // Handlers (public so that tests can drive the dialog).
    void OnDetectedSelected(wxCommandEvent& event);
    void OnConnectedSelected(wxCommandEvent& event);
    void OnScanNetwork(wxCommandEvent& event);
    void OnIdentify(wxCommandEvent& event);
    void OnTest(wxCommandEvent& event);
    void OnUpdate(wxCommandEvent& event);
    void OnRename(wxCommandEvent& event);
    void OnConnect(wxCommandEvent& event);
    void OnUp(wxCommandEvent& event);
    void OnDown(wxCommandEvent& event);
    void OnDisconnect(wxCommandEvent& event);
    void OnIdentifyTimer(wxTimerEvent& event);

    const HardwareLists& Lists() const { return m_lists; }
    bool IsValid() const { return m_lists.valid; }
    bool ValidAtOpen() const { return m_validAtOpen; }
    int NewProductCode() const { return m_newProductCode; }
    wxListBox* GetDetectedList() const { return m_detectedList; }
    wxListBox* GetConnectedList() const { return m_connectedList; }
    wxCheckBox* GetDemoBox() const { return m_demo; }
    wxStaticText* GetStatusLine() const { return m_status; }
    wxButton* GetButton(const wxString& label) const;
    bool IsIdentifyTimerRunning() const { return m_identifyTimer.IsRunning(); }

    bool RunEstopTest();
    void CheckHardwareTypeChange();

protected:
    // Message boxes, name input and waits, overridable by tests.
    void Tell(const wxString& message, const wxString& caption) override;
    bool AskOkCancel(const wxString& message, const wxString& caption) override;
    bool AskText(const wxString& prompt, const wxString& preset, wxString& answer) override;
    // The "Network problem" hint, which the operator may switch off for good.
    virtual void ShowNetworkProblem(const wxString& message, const wxString& caption);
    // The pause between the press and the release step of the test.
    virtual void PauseBetweenSteps();
    // The firmware update of one module; its modal result (4 after a
    // successful update).
    virtual int RunUpdate(ModuleDescription& record);
    // Hook for tests: the test dialog, before its first step.
    virtual void PrepareEstopTest(EstopTestDialog& dialog) { (void)dialog; }
    // Runs the test dialog of a handset or I/O extension module (product
    // code 5, 6 or 9) on an open module; its modal result.
    virtual int RunModuleTest(int productCode, uint32_t handle);
    // Hook for tests: a module test dialog before it runs.
    virtual void PrepareModuleTest(ModuleTestDialog& dialog) { (void)dialog; }

private:
    void ShowLists();
    // The buttons' enabled states from the lists' selection.
    void EnableButtons();
    void UpdateButtons();
    void RestoreConfiguration(bool restoreSnapshot);

    HardwareLists m_lists;
    bool m_validAtOpen = false;
    MacAddress m_primaryAtOpen;
    int m_productCodeAtOpen = 0;
    bool m_controllerChanged = false;
    int m_newProductCode = 0;
    wxTimer m_identifyTimer;
    uint32_t m_identifyHandle = 0;
    EstopTestDialog::CodeCheck m_estopOverride;

    wxListBox* m_detectedList = nullptr;
    wxListBox* m_connectedList = nullptr;
    wxStaticText* m_status = nullptr;
    wxCheckBox* m_demo = nullptr;
    wxButton* m_scan = nullptr;
    wxButton* m_identify = nullptr;
    wxButton* m_test = nullptr;
    wxButton* m_update = nullptr;
    wxButton* m_rename = nullptr;
    wxButton* m_connect = nullptr;
    wxButton* m_up = nullptr;
    wxButton* m_down = nullptr;
    wxButton* m_disconnect = nullptr;
};
