/*
 * Builds the rows that the assignment dialog shows and turns a chosen row back into an IoPin.
 * ModuleRows supplies the sources, and the pin, net, bit and register builders then fill the lists
 * for the selected source. Each row keeps the number or pointer behind its text, so a list index
 * leads back to the item. Nothing is stored between calls; the module and Modbus lists are walked
 * under their own locks.
 */
#include "gui/hardware/ioassignlists.h"

#include "io/iomapping.h"
#include "io/logicarray.h"
#include "io/modbus.h"

#include <wx/intl.h>

namespace ioassign {

wxString AlwaysText(bool activeLow) { return activeLow ? _("always on") : _("always off"); }

wxString ModuleText(const IoModule& entry)
{
    if (!entry.displayText.empty())
        return entry.displayText;
    if (!entry.identText.empty())
        return entry.identText;
    return entry.address.ToString();
}

wxString DeviceText(const Modbus& modbus, const ModbusDevice& device)
{
    return wxString::Format(_("MODBUS: %s #%s"), device.GetName(), modbus.FormatValue(device.GetAddress(), 2));
}

wxString RegisterText(const Modbus& modbus, const ModbusRegister& reg)
{
    return wxString::Format("#%s %s", modbus.FormatValue(reg.GetAddress(), 4), reg.GetName());
}

// Rows come in a fixed order: modules, logic array, Modbus devices. A register selection leaves
// only the devices, and output mode drops the logic array.
std::vector<ModuleRow> ModuleRows(const IoMapping& io, const LogicArray& logic, const Modbus& modbus,
                                  bool outputMode, bool registerSelection)
{
    std::vector<ModuleRow> rows;
    if (!registerSelection) {
        auto lock = io.Lock();
        for (IoModule* m = io.GetMainModule(); m; m = io.GetNextModule(m)) {
            ModuleRow row;
            row.text = ModuleText(*m);
            // A module that is closed or of another type still gets its row, but flagged and
            // without a module pointer, so it offers no pins.
            auto* typed = dynamic_cast<IoModuleBase*>(m);
            if (typed && typed->IsOpen())
                row.module = typed;
            else
                row.closedModule = true;
            rows.push_back(row);
        }
    }
    if (!outputMode && !registerSelection && !logic.IsEmpty()) {
        ModuleRow row;
        row.text = _("Internal logic array");
        rows.push_back(row);
    }
    // The mapping lock ended with its block above, so the two locks are not held together here.
    auto lock = modbus.Lock();
    for (ModbusDevice* d = modbus.NextDevice(nullptr); d; d = modbus.NextDevice(d)) {
        ModuleRow row;
        row.text = DeviceText(modbus, *d);
        row.device = d;
        rows.push_back(row);
    }
    return rows;
}

PinRows InputPins(const IoModuleBase& module, int signal, bool alwaysRow, bool activeLow, int chosenPin)
{
    PinRows out;
    out.header = _("Pin");
    // Pin 0 stands for the constant signal; its row goes in first, hence highlight index 0.
    if (alwaysRow) {
        out.rows.push_back({AlwaysText(activeLow), 0, false});
        if (chosenPin == 0)
            out.highlight = 0;
    }
    for (int p = module.NextFreeInput(-1); p >= 1; p = module.NextFreeInput(p)) {
        if (!module.CanBeInput(signal, p))
            continue;
        // Taken before the push, so the current size is the index this pin's row will get.
        if (p == chosenPin)
            out.highlight = int(out.rows.size());
        out.rows.push_back({module.GetPinName(p), p, false});
    }
    return out;
}

PinRows OutputPins(const IoModuleBase& module, int signal, int chosenPin)
{
    PinRows out;
    out.header = _("Pin");
    // Read once, so that all check marks show the same moment.
    const uint32_t word = module.GetOutputWord();
    for (int p = module.NextFreeOutput(-1); p >= 1; p = module.NextFreeOutput(p)) {
        if (!module.CanBeOutput(signal, p))
            continue;
        if (p == chosenPin)
            out.highlight = int(out.rows.size());
        const int bit = module.OutputBit(p);
        // The range test must come before the shift, which is undefined for a negative count or
        // one of 32 and more. With word 0x0A, bit 3 is ticked and bit 2 is not.
        out.rows.push_back({module.GetPinName(p), p, bit >= 0 && bit < 32 && ((word >> bit) & 1u) != 0});
    }
    return out;
}

PinRows NetRows(const LogicArray& logic, int chosenNet)
{
    PinRows out;
    out.header = _("Net");
    for (int n = logic.NextNet(-1); n >= 1; n = logic.NextNet(n)) {
        if (n == chosenNet)
            out.highlight = int(out.rows.size());
        out.rows.push_back({IoModuleBase::GetPinText(IoPin(IoPin::KindNet, n, 0, 0, 0)), n, false});
    }
    return out;
}

PinRows BitRows(int chosenBit)
{
    PinRows out;
    out.header = _("Bit");
    for (int b = 0; b < 16; ++b)
        out.rows.push_back({wxString::Format("%d", b), b, false});
    // Row index and bit number are equal here, so the bit serves directly as the highlight.
    if (chosenBit >= 0 && chosenBit < 16)
        out.highlight = chosenBit;
    return out;
}

RegisterRows DeviceRegisters(const Modbus& modbus, const ModbusDevice& device, bool write, int chosenRegister)
{
    RegisterRows out;
    auto lock = modbus.Lock();
    for (ModbusRegister* r = modbus.NextRegister(nullptr); r; r = modbus.NextRegister(r)) {
        if (r->GetDevice() != &device || r->IsWrite() != write)
            continue;
        if (int(r->GetAddress()) == chosenRegister)
            out.highlight = int(out.registers.size());
        // Pushed in step with the texts: one index serves both vectors.
        out.registers.push_back(r);
        out.texts.push_back(RegisterText(modbus, *r));
    }
    return out;
}

IoPin ModulePin(const IoModuleBase& module, int localPin)
{
    // Local pin 0 stays 0 instead of being offset. With a first pin of 16, local pin 3 becomes 19.
    return IoPin(IoPin::KindModule, localPin == 0 ? 0 : module.GetFirstPin() + localPin, 0, 0, 0);
}

IoPin RegisterPin(int deviceAddress, int chosenRegister, int chosenBit)
{
    // Register 0 is a valid choice; only a negative number means none and gives a default pin.
    if (chosenRegister < 0)
        return IoPin();
    return IoPin(IoPin::KindModbus, 0, deviceAddress, chosenRegister, chosenBit);
}

} // namespace ioassign
