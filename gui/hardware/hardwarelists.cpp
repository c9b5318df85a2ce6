/*
 * Keeps the lists of detected and connected modules consistent while the operator scans, connects,
 * disconnects, moves and renames. A module changes lists together with its record, and its row
 * text is rebuilt from that record; the text also carries state, because a leading "(" marks a
 * problem row. Selecting in one list clears the selection in the other, and the button states are
 * derived from what remains. Changes to the connected list end by recomputing validity and the
 * demo box, for which entry 0 has to be an axis controller. Refusals and questions go through the
 * host and can end an operation early.
 */
#include "gui/hardware/hardwarelists.h"

#include "io/iomapping.h"
#include "io/iomodules.h"

#include <wx/intl.h>

#include <algorithm>
#include <cstring>

namespace {
// These two states give a configured row its normal text; a different value makes it a problem
// row.
const int kStateFree = 0;
const int kStateConnected = 1;

wxString ObsoleteFirmwareText(const wxString& required, const ModuleDescription& record)
{
    return wxString::Format(_("This module has an obsolete Firmware version\nPlease perform an update, first.\n"
                              "Required version: %s\nCurrent version: %s"),
                            required, wxString::FromUTF8(record.software));
}
} // namespace

wxString HardwareLists::ModuleText(const ModuleDescription& record) { return GetIoMapping().GetModuleText(record); }

// The text, translated or not, has to begin with "(" because IsProblemRow tests nothing but that
// first character.
wxString HardwareLists::ProblemText(const ModuleDescription& record)
{
    return wxString::Format(_("(problem: %s)"), FormatModuleId(record));
}

bool HardwareLists::IsAxisController(const ModuleDescription& record) { return IoModule::IsProductCodeGroup(record); }

// The address identifies a module across scans, so a changed name or firmware still matches.
bool HardwareLists::SameMac(const ModuleDescription& a, const ModuleDescription& b)
{
    return memcmp(a.mac, b.mac, sizeof a.mac) == 0;
}

ModuleRow HardwareLists::ConfiguredRow(const ModuleDescription& record, int state)
{
    ModuleRow row;
    row.record = record;
    row.state = state;
    // State 0 or 1 gives the module text; state 2, for example, gives "(problem: ...)" and so
    // makes the configuration invalid.
    row.text = (state == kStateFree || state == kStateConnected) ? ModuleText(record) : ProblemText(record);
    return row;
}

// The range test comes first, so callers may ask for index 0 of an empty list or index 1 of a
// single entry and get false.
bool HardwareLists::IsAxisAt(size_t index) const
{
    return index < connected.size() && connected[index].hasRecord && IsAxisController(connected[index].record);
}

int HardwareLists::SetScanResult(const std::vector<ModuleRow>& found)
{
    detected.clear();
    // The old index belongs to the list just cleared and would point at an unrelated row after the
    // refill.
    detectedSel = -1;
    for (const ModuleRow& row : found) {
        // A module already in use is not offered again, but its row shows
        // what it answered now (a new firmware, another identity); a problem
        // row of the same module stays replaceable by the fresh entry.
        bool inUse = false;
        for (ModuleRow& c : connected)
            if (c.hasRecord && !IsProblemRow(c) && SameMac(c.record, row.record)) {
                inUse = true;
                // Record and text come from the new answer, while the state stays the one the row
                // already had.
                c = ConfiguredRow(row.record, c.state);
            }
        if (!inUse)
            detected.push_back(row);
    }
    // The test is on what answered, not on what is listed: two modules that are both in use leave
    // the list empty without a placeholder, and 2 is returned.
    if (found.empty()) {
        ModuleRow placeholder;
        placeholder.text = _("-- none found --");
        placeholder.hasRecord = false;
        detected.push_back(placeholder);
    }
    return static_cast<int>(found.size());
}

bool HardwareLists::HasPlaceholder() const
{
    return std::any_of(detected.begin(), detected.end(), [](const ModuleRow& r) { return !r.hasRecord; });
}

void HardwareLists::DropPlaceholder()
{
    // Has to be read before the erase, after which the index no longer tells whether the
    // placeholder was selected.
    const bool selectedPlaceholder =
        detectedSel >= 0 && detectedSel < int(detected.size()) && !detected[size_t(detectedSel)].hasRecord;
    detected.erase(std::remove_if(detected.begin(), detected.end(), [](const ModuleRow& r) { return !r.hasRecord; }),
                   detected.end());
    if (selectedPlaceholder || detectedSel >= int(detected.size()))
        detectedSel = -1;
}

void HardwareLists::SelectDetected(int row)
{
    // The placeholder and rows out of range give -1; the selection in the connected list is
    // dropped even then.
    detectedSel = (row >= 0 && row < int(detected.size()) && detected[size_t(row)].hasRecord) ? row : -1;
    connectedSel = -1;
}

void HardwareLists::SelectConnected(int row)
{
    connectedSel = (row >= 0 && row < int(connected.size())) ? row : -1;
    detectedSel = -1;
}

// Tells whether entry 0 can leave the top without taking the only axis controller away from there.
// An axis controller followed by an extension gives false, two axis controllers give true.
bool HardwareLists::CanReorderTop() const
{
    if (connected.empty())
        return true;
    return !IsAxisAt(0) || (connected.size() >= 2 && IsAxisAt(1));
}

HardwareButtons HardwareLists::Buttons() const
{
    HardwareButtons b;
    const bool det = detectedSel >= 0;
    b.identify = b.connect = b.update = det;
    if (det) {
        const int code = IoModule::CheckFirmware(detected[size_t(detectedSel)].record);
        b.test = code == PRODUCT_ZILMO3 || code == PRODUCT_ZILMO4 || code == PRODUCT_FERRIX;
    }
    if (connectedSel >= 0) {
        const int s = connectedSel;
        const int n = int(connected.size());
        // Moving row 1 up and moving row 0 down are the same exchange, so both ask CanReorderTop.
        // Rows further down move freely: of three rows, the last one can go up but not down.
        b.up = s > 0 && (s > 1 || CanReorderTop());
        b.down = s < n - 1 && (s > 0 || CanReorderTop());
        b.disconnect = true;
    }
    b.rename = det || connectedSel >= 0;
    return b;
}

// Looks at entry 0 alone and, when that is an axis controller, leaves the check mark as it is.
// UpdateDemoMode, called later in Connect and Disconnect, has the final word.
void HardwareLists::UpdateDemoBox()
{
    if (!connected.empty() && IsAxisAt(0)) {
        demoEnabled = true;
    } else {
        demoEnabled = false;
        demoChecked = true;
    }
}

void HardwareLists::UpdateDemoMode()
{
    // An empty list is invalid through IsAxisAt, although none_of alone would accept it.
    valid = IsAxisAt(0) && std::none_of(connected.begin(), connected.end(), IsProblemRow);
    demoEnabled = valid;
    demoChecked = !valid;
}

void HardwareLists::RecomputeAfterMove()
{
    // A move can bring an axis controller to the top or take it away: the
    // validity follows, and "Demo mode" keeps the operator's choice while the
    // configuration stays valid.
    const bool wasValid = valid;
    valid = IsAxisAt(0) && std::none_of(connected.begin(), connected.end(), IsProblemRow);
    if (!valid) {
        demoEnabled = false;
        demoChecked = true;
    } else if (!wasValid) {
        demoEnabled = true;
        demoChecked = false;
    }
}

void HardwareLists::MoveUp()
{
    const HardwareButtons b = Buttons();
    // The button rules are applied again here, so a direct call cannot break the order; the first
    // test also keeps the index above zero.
    if (connectedSel < 1 || !b.up)
        return;
    std::swap(connected[size_t(connectedSel)], connected[size_t(connectedSel - 1)]);
    --connectedSel;
    RecomputeAfterMove();
}

void HardwareLists::MoveDown()
{
    const HardwareButtons b = Buttons();
    if (connectedSel < 0 || connectedSel >= int(connected.size()) - 1 || !b.down)
        return;
    std::swap(connected[size_t(connectedSel)], connected[size_t(connectedSel + 1)]);
    // The selection follows the moved module, so pressing again carries the same one further.
    ++connectedSel;
    RecomputeAfterMove();
}

void HardwareLists::RemoveProblemRows()
{
    if (!IsAxisAt(0))
        return;
    // The index advances only when nothing was erased, since an erase brings the next row to the
    // same place. With an axis controller, two problem rows and a selected extension at 3, both
    // problem rows go and the selection ends at 1.
    for (size_t i = 0; i < connected.size();) {
        if (int(i) != connectedSel && IsProblemRow(connected[i])) {
            connected.erase(connected.begin() + long(i));
            if (connectedSel > int(i))
                --connectedSel;
        } else {
            ++i;
        }
    }
}

void HardwareLists::Connect(HardwareListHost& host)
{
    DropPlaceholder();
    if (detectedSel < 0)
        return;
    const ModuleRow e = detected[size_t(detectedSel)];
    // A stale or problem entry of the same module is replaced.
    for (size_t i = 0; i < connected.size(); ++i) {
        if (connected[i].hasRecord && SameMac(connected[i].record, e.record)) {
            connected.erase(connected.begin() + long(i));
            if (connectedSel == int(i))
                connectedSel = -1;
            else if (connectedSel > int(i))
                --connectedSel;
            break;
        }
    }
    // Taken after the replacement above: if the module's own stale entry was the only one, this
    // counts as a first connection and needs an axis controller.
    const bool first = connected.empty();
    wxString required;
    const int code = IoModule::ClassifyProduct(e.record, &required);
    if (code == PRODUCT_OLD_FIRMWARE) {
        host.Tell(ObsoleteFirmwareText(required, e.record), _("Connect module"));
        return;
    }
    if (code == PRODUCT_UNKNOWN) {
        // The product field may fill its array without a terminator, so its length is bounded by
        // the array size.
        host.Tell(wxString::Format(_("This program does not know modules of the kind \"%s\",\nso it cannot "
                                     "connect this module. Please select a module\nof a supported kind or "
                                     "update the program."),
                                   wxString::FromUTF8(e.record.product,
                                                      strnlen(e.record.product, sizeof e.record.product))),
                  _("Connect module"));
        return;
    }
    const bool axis = IsAxisController(e.record);
    if (first && !axis) {
        host.Tell(_("Please select an axis controller as primary module,\nfirst. You can add extension modules "
                    "later."),
                  _("Connect module"));
        return;
    }
    if (first)
        valid = true;
    ModuleRow row = e;
    // An axis controller goes to the front when the top entry is none, and becomes the primary
    // module. Beside an existing primary it is appended like an extension.
    if (!first && axis && !IsAxisAt(0)) {
        row.text = ModuleText(row.record);
        connected.insert(connected.begin(), row);
        connectedSel = 0;
    } else {
        const bool sameProduct = std::any_of(connected.begin(), connected.end(), [&](const ModuleRow& c) {
            return c.hasRecord && strncmp(c.record.product, e.record.product, sizeof e.record.product) == 0;
        });
        // Cancelling the name question does not stop the connection. A name has to be stored
        // before the row text is built below, or the text would show the old one.
        if (sameProduct) {
            wxString name;
            if (host.AskText(_("When connecting more than one module it is\nrecommended to assign a unique name "
                               "to each."),
                             wxString(), name))
                GetIoMapping().SetModuleName(e.record, name);
        }
        row.text = ModuleText(row.record);
        connected.push_back(row);
        connectedSel = int(connected.size()) - 1;
    }
    detected.erase(detected.begin() + detectedSel);
    detectedSel = -1;
    UpdateDemoBox();
    // Needs the new row selected, because it spares the selected row. It runs before
    // UpdateDemoMode, which would otherwise count the rows about to go and report an invalid
    // configuration.
    RemoveProblemRows();
    UpdateDemoMode();
}

void HardwareLists::Disconnect(HardwareListHost& host)
{
    if (connectedSel < 0 || connectedSel >= int(connected.size()))
        return;
    const int s = connectedSel;
    // Asked only when no axis controller would move up to the top. Cancel returns before either
    // list has changed.
    if (s == 0 && !CanReorderTop() &&
        !host.AskOkCancel(_("After removing the axis controller (primary\nmodule) the machine will no longer "
                            "work.\nThe program will switch to DEMO mode."),
                          _("Disconnect module")))
        return;
    DropPlaceholder();
    ModuleRow e = connected[size_t(s)];
    e.text = ModuleText(e.record);
    // The module can already be listed here, since a scan offers a module whose connected row is a
    // problem row.
    auto same = std::find_if(detected.begin(), detected.end(),
                             [&](const ModuleRow& d) { return d.hasRecord && SameMac(d.record, e.record); });
    // The module's row becomes the selection (a replaced row stays where it is).
    if (same != detected.end()) {
        *same = e;
        detectedSel = int(same - detected.begin());
    } else {
        detected.push_back(e);
        detectedSel = int(detected.size()) - 1;
    }
    connected.erase(connected.begin() + s);
    connectedSel = -1;
    UpdateDemoBox();
    UpdateDemoMode();
}

void HardwareLists::Rename(HardwareListHost& host)
{
    ModuleRow* row = nullptr;
    if (detectedSel >= 0 && detectedSel < int(detected.size()))
        row = &detected[size_t(detectedSel)];
    else if (connectedSel >= 0 && connectedSel < int(connected.size()))
        row = &connected[size_t(connectedSel)];
    if (!row || !row->hasRecord)
        return;
    const wxString name = GetIoMapping().GetModuleName(row->record);
    wxString answer;
    if (!host.AskText(_("Enter name for module"), name, answer))
        return;
    if (answer != name)
        GetIoMapping().SetModuleName(row->record, answer);
    // A problem row keeps its text, because a normal one would make it count as sound. The new
    // name is stored all the same.
    if (!IsProblemRow(*row))
        row->text = ModuleText(row->record);
}
