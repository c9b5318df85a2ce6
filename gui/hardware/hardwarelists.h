// The two module lists of the controller hardware selection and their rules,
// without any window: the modules found on the network and not in use
// ("detected"), and the modules in use ("connected", entry 0 the primary
// axis controller, the others extension modules).  HardwareDialog mirrors
// them in its list boxes; tests drive them directly.  Questions to the
// operator go through HardwareListHost.  GUI thread only, no lock.
#pragma once
#include "driver/src/drivertypes.h"

#include <wx/string.h>

#include <vector>

// One row of either list.  A placeholder row ("-- none found --") has no
// record and is never edited.
struct ModuleRow {
    wxString text;
    bool hasRecord = true;
    ModuleDescription record;
    int state = 0; // the driver's module state when the record was taken
};

// What the rules ask of the operator (message boxes, name input).
class HardwareListHost {
public:
    virtual ~HardwareListHost() = default;
    virtual void Tell(const wxString& message, const wxString& caption) = 0;
    // True when the operator confirmed with OK.
    virtual bool AskOkCancel(const wxString& message, const wxString& caption) = 0;
    // The text typed for `prompt` (field preset with `preset`); false on cancel.
    virtual bool AskText(const wxString& prompt, const wxString& preset, wxString& answer) = 0;
};

// The enabled states that the selection gives the dialog's buttons.
struct HardwareButtons {
    bool identify = false, connect = false, update = false, test = false, rename = false;
    bool up = false, down = false, disconnect = false;
};

class HardwareLists {
public:
    std::vector<ModuleRow> detected;
    std::vector<ModuleRow> connected;
    int detectedSel = -1;
    int connectedSel = -1;
    bool valid = false;       // connected[0] is an axis controller, no problem row
    bool demoEnabled = false; // state of the "Demo mode" box
    bool demoChecked = true;

    // Row texts: the module row (alias or product and address), the problem
    // row of the connected list.
    static wxString ModuleText(const ModuleDescription& record);
    static wxString ProblemText(const ModuleDescription& record);
    static bool IsProblemRow(const ModuleRow& row) { return row.text.StartsWith("("); }
    static bool IsAxisController(const ModuleDescription& record);
    static bool SameMac(const ModuleDescription& a, const ModuleDescription& b);

    // A row for the connected list from a configured module's record (a
    // problem row unless the module is free or connected).
    static ModuleRow ConfiguredRow(const ModuleDescription& record, int state);

    // A scan result: every module that answered, in scan order.  A module
    // already in use (same MAC address, not a problem row) is counted but
    // not listed; no module at all gives the placeholder row.  Returns the
    // number of modules that answered.
    int SetScanResult(const std::vector<ModuleRow>& found);
    bool HasPlaceholder() const;

    void SelectDetected(int row);
    void SelectConnected(int row);
    bool CanReorderTop() const;
    HardwareButtons Buttons() const;
    // Step 5 of the button update: "Demo mode" follows entry 0.
    void UpdateDemoBox();
    // Recomputes `valid`; a valid configuration unchecks "Demo mode".
    void UpdateDemoMode();

    void Connect(HardwareListHost& host);
    void Disconnect(HardwareListHost& host);
    void MoveUp();
    void MoveDown();
    void Rename(HardwareListHost& host);
    void RemoveProblemRows();

private:
    bool IsAxisAt(size_t index) const;
    void DropPlaceholder();
    void RecomputeAfterMove();
};
