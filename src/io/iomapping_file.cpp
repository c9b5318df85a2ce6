// The mapping file: signal assignments, module list and module aliases.
#include <wx/intl.h>

#include "config/configfiles.h"
#include "config/language.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "io/iomapping.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"

namespace {

// Moves the signal assignments, the module list and the module aliases between the mapping tables
// in memory and a ParaFile. Reading sends each file entry through the assign methods and also
// keeps a plain copy of the digital ones. Writing takes the live tables and falls back to those
// copies for a side that has no live entry, so a session without hardware still saves assignments
// it has read. Public operations that touch the tables take the mapping's lock before the file's.
// Entries are numbered by position, and the signal number is a value inside the entry.
constexpr int kEntryLog = 132;

const char* Utf8(const wxString& s) { return s.utf8_str(); }

} // namespace

// --- descriptions ----------------------------------------------------------------

wxString IoMapping::GetSignalText(const InputSignal& signal, const AxisConfig* axes) const
{
    const int number = signal.number;
    if (IsUserSignal(number))
        return signal.name;
    // The last digit is the drive channel and the tens pick the signal kind: 23 is channel 3 of
    // group 2, so "limit- axis" plus the axis text. Channels end at 8, so numbers ending in 9 keep
    // their own name.
    const int c = number % 10;
    if (c > 8)
        return TranslateAnyThread(signal.name);
    // Must come before the tens switch, which has no case for 7 and would return the plain signal
    // name.
    if (number >= 72 && number <= 77)
        return wxString::Format(TranslateAnyThread("handwheel %s button"), HandwheelButtonNames()[number - 72]);
    const char* format = nullptr;
    switch (number / 10) {
    case 1: format = "servo ready axis %s"; break;
    case 2: format = "limit- axis %s"; break;
    case 3: format = "home switch axis %s"; break;
    case 4: format = "limit+ axis %s"; break;
    default: return TranslateAnyThread(signal.name);
    }
    // A caller can pass the configuration it is editing; null means the machine's current one.
    const AxisConfig& cfg = axes ? *axes : GetAxisConfig();
    // The channel number stands in when no axis uses the channel, so the text is never left
    // without an axis.
    wxString axisText = wxString::Format("%d", c);
    const int axis = cfg.AxisOfChannel(c);
    if (axis >= 0) {
        axisText = cfg.LetterOfAxis(axis);
        // An axis with a slave drive has two channels sharing one letter. The suffix tells their
        // signals apart: (m) for the master channel, (s) for the other.
        if (cfg.SlaveChannel(axis) != -1)
            axisText += cfg.MasterChannel(axis) == c ? TranslateAnyThread("(m)") : TranslateAnyThread("(s)");
    }
    return wxString::Format(TranslateAnyThread(format), axisText);
}

// --- writing ------------------------------------------------------------------------

void IoMapping::WriteSignal(ParaFile& file, int n, bool isOutput, const Signal& signal, const IoPin& pin,
                            bool invert)
{
    // The entry index n and the signal number are independent: entry 0 may hold signal 23. An
    // output with several pins takes several entries with the same number.
    file.WriteIoInt(isOutput, "Signal", n, signal.number);
    file.WriteIoString(isOutput, "Name", n, signal.name);
    file.WriteIoInt(isOutput, "HasRange", n, signal.HasRange ? 1 : 0);
    file.WriteIoInt(isOutput, "SigType", n, pin.GetKind());
    switch (pin.GetKind()) {
    case IoPin::KindModule:
        file.WriteIoInt(isOutput, "Pin", n, pin.GetPinNumber());
        break;
    case IoPin::KindNet:
        // Nets are stored negated, so net 5 is written as -5. ReadInputEntry negates it again and
        // also takes a negative pin as a net when SigType is missing.
        file.WriteIoInt(isOutput, "Pin", n, -pin.GetNetNumber());
        break;
    case IoPin::KindModbus:
        // For a register, Pin holds the bit. Device and Register must go with it, since the
        // readers drop a Modbus entry that lacks either.
        file.WriteIoInt(isOutput, "Pin", n, pin.GetBit());
        file.WriteIoInt(isOutput, "Device", n, pin.GetDevice());
        file.WriteIoInt(isOutput, "Register", n, pin.GetRegister());
        break;
    default:
        break;
    }
    if (signal.HasRange) {
        file.WriteIoInt(isOutput, "MinReg", n, signal.MinReg);
        file.WriteIoInt(isOutput, "MaxReg", n, signal.MaxReg);
        file.WriteIoDouble(isOutput, "MinVal", n, signal.MinVal);
        file.WriteIoDouble(isOutput, "MaxVal", n, signal.MaxVal);
    } else if (!isOutput) {
        // Written even when 0, because ReadInputEntry does not assign a digital input whose Invert
        // value is missing.
        file.WriteIoInt(isOutput, "Invert", n, invert ? 1 : 0);
    }
    if (isOutput) {
        // The Signal base is not used for the level, so both possible sources are tried: a live
        // OutputSignal or a stored BackupSignal.
        if (auto* out = dynamic_cast<const OutputSignal*>(&signal))
            file.WriteIoInt(true, "SafetyLevel", n, out->SafetyLevel);
        else if (auto* copy = dynamic_cast<const BackupSignal*>(&signal))
            file.WriteIoInt(true, "SafetyLevel", n, copy->SafetyLevel);
    }
}

void IoMapping::WriteToFile(ParaFile& file, bool withModules)
{
    auto l = Lock();
    auto fl = file.Lock();
    LogMessage(19, "WriteMapping");
    GeneralParams& gp = GetGeneralParams();
    // Without hardware or modules the live tables do not represent the machine's wiring, so both
    // sides are written from the stored copies.
    const bool live = gp.HasControllerHardware() && !m_modules.empty();

    int i = 0;
    if (live)
        for (int n = 1; n < IO_SIGNAL_COUNT; ++n) {
            const InputSignal* s = m_inputs[n].get();
            // Signals below 100 are written only with a used pin; user signals are written even
            // without one.
            if (s && (s->pin.IsUsed() || IsUserSignal(n)))
                WriteSignal(file, i++, false, *s, s->pin, s->invert);
        }
    // Inputs and outputs fall back separately: a machine with live inputs but no live output
    // writes its live inputs and the stored outputs.
    if (i == 0)
        for (const BackupSignal& b : m_storedInputs)
            WriteSignal(file, i++, false, b, b.pin, b.invert);
    file.WriteInt("NumInputs", i);

    int o = 0;
    if (live) {
        OutputSignal* s = nullptr;
        IoPin* pin = nullptr;
        // Steps pin by pin, not signal by signal, with s and pin as the cursor; both start as
        // null.
        while (NextOutputPin(s, pin))
            WriteSignal(file, o++, true, *s, *pin, false);
    }
    if (o == 0)
        for (const BackupSignal& b : m_storedOutputs)
            WriteSignal(file, o++, true, b, b.pin, false);
    file.WriteInt("NumOutputs", o);

    // No signal on a side is a normal state (demo mode, a new machine).
    if (i == 0 || o == 0)
        LogMessage(LOG_INOUT | 4, "I/O mapping saved with %d inputs and %d outputs", i, o);

    if (withModules && !gp.IsDemoMode()) {
        // Only the mapping table itself updates the controller address; saving under another file
        // name leaves the general parameters alone. ReadModules uses that address when a file
        // lists no modules.
        if (file.GetName().EndsWith("MappingTable.txt") && !m_modules.empty())
            StoreControllerAddress(m_modules.front()->address.ToString());
        int k = 0;
        for (const auto& entry : m_modules) {
            file.WriteIndexedString("moduleAdr", k, entry->address.ToString());
            int pins = entry->knownPinCount;
            // A module with a driver object gives its own pin count; a plain entry keeps the count
            // it was read with. A count of 0 is not written.
            if (auto* m = dynamic_cast<const IoModuleBase*>(entry.get()))
                pins = m->GetPinCount();
            if (pins > 0)
                file.WriteIndexedInt("modulePins", k, pins);
            ++k;
        }
        file.WriteInt("moduleNum", k);
    }
    // Aliases are written whatever withModules says. ReadModules loads them, not ReadMapping.
    m_names.Write(file);
    file.Write();
}

// --- reading ------------------------------------------------------------------------

void IoMapping::ReadInputEntry(ParaFile& file, int j)
{
    int kind = IoPin::KindModule, device = 0, reg = 0, number = 0, pinValue = 0;
    wxString name;
    bool hasRange = false;
    file.ReadIoBool(false, "HasRange", j, &hasRange);
    // An incomplete entry is skipped before ReleaseInput, so with KeepExisting the input keeps its
    // present assignment.
    if (!file.ReadIoInt(false, "Signal", j, &number) || !file.ReadIoInt(false, "Pin", j, &pinValue)
        || !file.ReadIoString(false, "Name", j, &name))
        return;
    int type = 0;
    if (file.ReadIoInt(false, "SigType", j, &type)) {
        kind = type;
        if (kind == IoPin::KindModbus
            && (!file.ReadIoInt(false, "Device", j, &device) || !file.ReadIoInt(false, "Register", j, &reg)))
            return;
    } else if (pinValue < 0) {
        kind = IoPin::KindNet; // older files store nets as negative pins
    }
    // An input has one pin, so the old assignment goes first. From here on, an entry that is
    // turned down leaves the input unassigned.
    ReleaseInput(number);
    IoPin pin;
    switch (kind) {
    case IoPin::KindModule:
        pin = IoPin(IoPin::KindModule, pinValue, 0, 0, 0);
        LogMessage(kEntryLog, "AssignInput s=%d p=%d n=%s", number, pinValue, Utf8(name));
        break;
    case IoPin::KindNet:
        // The file value is negative: -5 becomes net 5.
        pin = IoPin(IoPin::KindNet, -pinValue, 0, 0, 0);
        LogMessage(kEntryLog, "AssignInput Logic s=%d #N=%d n=%s", number, -pinValue, Utf8(name));
        break;
    case IoPin::KindModbus:
        pin = IoPin(IoPin::KindModbus, 0, device, reg, pinValue);
        break;
    default:
        break;
    }
    if (kind == IoPin::KindModbus && hasRange) {
        int minReg = 0, maxReg = 0;
        double minVal = 0, maxVal = 0;
        if (file.ReadIoInt(false, "MinReg", j, &minReg) && file.ReadIoInt(false, "MaxReg", j, &maxReg)
            && file.ReadIoDouble(false, "MinVal", j, &minVal) && file.ReadIoDouble(false, "MaxVal", j, &maxVal)) {
            // Equal ends give a range with no span, so no scale between register and value can be
            // formed from it.
            if (minReg == maxReg) {
                ReportMappingError(wxString::Format(
                    _("I/O mapping: analogue input %d (%s) has the same register value %d for both ends of "
                      "its range and is not assigned"),
                    number, name, minReg));
                return;
            }
            AssignAnalogInput(number, pin, minVal, maxVal, minReg, maxReg, name);
            LogMessage(kEntryLog, "AssignInput analogue s=%d d=%d r=%d n=%s", number, device, reg, Utf8(name));
        }
        return;
    }
    if (kind == IoPin::KindModbus)
        LogMessage(kEntryLog, "AssignInput MODBUS s=%d d=%d r=%d n=%s", number, device, reg, Utf8(name));
    bool invert = false;
    if (!file.ReadIoBool(false, "Invert", j, &invert))
        return;
    AssignInput(number, pin, invert, name);
    // The copy is kept whatever AssignInput returned, so an assignment that cannot be made now can
    // still be written back by WriteToFile.
    BackupSignal copy;
    copy.number = number;
    copy.name = name;
    copy.pin = pin;
    copy.invert = invert;
    m_storedInputs.push_back(copy);
}

// Reads one pin of an output. Entries with the same signal number add up, so unlike ReadInputEntry
// this must not release the signal; ReadMapping clears the outputs beforehand.
void IoMapping::ReadOutputEntry(ParaFile& file, int k)
{
    int kind = IoPin::KindModule, device = 0, reg = 0, number = 0, pinValue = 0;
    wxString name;
    bool hasRange = false;
    file.ReadIoBool(true, "HasRange", k, &hasRange);
    if (!file.ReadIoInt(true, "Signal", k, &number) || !file.ReadIoInt(true, "Pin", k, &pinValue)
        || !file.ReadIoString(true, "Name", k, &name))
        return;
    int type = 0;
    if (file.ReadIoInt(true, "SigType", k, &type)) {
        kind = type;
        if (kind == IoPin::KindModbus
            && (!file.ReadIoInt(true, "Device", k, &device) || !file.ReadIoInt(true, "Register", k, &reg)))
            return;
    }
    IoPin pin;
    if (kind == IoPin::KindModule) {
        pin = IoPin(IoPin::KindModule, pinValue, 0, 0, 0);
        LogMessage(kEntryLog, "AssignOutput s=%d p=%d n=%s", number, pinValue, Utf8(name));
    } else if (kind == IoPin::KindModbus) {
        pin = IoPin(IoPin::KindModbus, 0, device, reg, pinValue);
    }
    // Frees the pin, not output number: releasing the output here would drop pins that earlier
    // entries have just added.
    ReleaseOutputPin(pin);
    if (kind == IoPin::KindModbus && hasRange) {
        int minReg = 0, maxReg = 0;
        double minVal = 0, maxVal = 0;
        if (file.ReadIoInt(true, "MinReg", k, &minReg) && file.ReadIoInt(true, "MaxReg", k, &maxReg)
            && file.ReadIoDouble(true, "MinVal", k, &minVal) && file.ReadIoDouble(true, "MaxVal", k, &maxVal)) {
            if (minReg == maxReg) {
                ReportMappingError(wxString::Format(
                    _("I/O mapping: analogue output %d (%s) has the same register value %d for both ends of "
                      "its range and is not assigned"),
                    number, name, minReg));
                return;
            }
            AssignAnalogOutput(number, pin, minVal, maxVal, minReg, maxReg, name);
            LogMessage(kEntryLog, "AssignOuput analogue s=%d d=%d r=%d n=%s", number, device, reg, Utf8(name));
        }
        return;
    }
    if (kind == IoPin::KindModbus)
        LogMessage(kEntryLog, "AssignOuput MODBUS s=%d d=%d r=%d n=%s", number, device, reg, Utf8(name));
    // An output holds a fixed number of pins (output 5 one): a pin beyond
    // them is said, not dropped without a word.
    const int capacity = number == 5 ? 1 : OutputSignal::MaxPins;
    // Must run before AssignOutput, while the count still excludes this pin. For output 5 with one
    // pin, 1 >= 1 reports the second. It only reports: the entry still goes on to AssignOutput and
    // into the stored copies.
    if (const OutputSignal* s = GetOutputSignal(number); s && pin.IsUsed() && s->GetPinCount() >= capacity)
        ReportMappingError(wxString::Format(_("I/O mapping: output %d (%s) takes no further pin; pin %d is not "
                                              "assigned"),
                                            number, name, pinValue));
    AssignOutput(number, pin, name);
    int level = 0;
    // The level belongs to the signal, not to the pin, so with several entries for one output the
    // last level read stands. A missing level leaves the live signal unchanged and is stored as 0.
    if (file.ReadIoInt(true, "SafetyLevel", k, &level)) {
        if (OutputSignal* s = GetOutputSignal(number))
            s->SafetyLevel = level;
    } else {
        level = 0;
    }
    BackupSignal copy;
    copy.number = number;
    copy.name = name;
    copy.pin = pin;
    copy.SafetyLevel = level;
    m_storedOutputs.push_back(copy);
}

// Replaces all assignments, or with KeepExisting lays the file's entries over the present ones. In
// that case signals the file does not name stay as they are, unless an entry takes their pin.
void IoMapping::ReadMapping(ParaFile& file)
{
    auto l = Lock();
    auto fl = file.Lock();
    LogMessage(19, "ReadMapping");
    int numInputs = 0, numOutputs = 0;
    bool keep = false;
    file.ReadCount("NumInputs", &numInputs);
    file.ReadCount("NumOutputs", &numOutputs);
    file.ReadBool("KeepExisting", &keep);
    if (!keep) {
        ClearSignals();
        InitSignals();
    } else {
        // A pass of its own, ahead of the reading: if entries 3 and 4 both belong to output 12,
        // releasing it while reading entry 4 would lose the pin from entry 3. Inputs need no such
        // pass, as ReadInputEntry releases each one.
        for (int k = 0; k < numOutputs; ++k) {
            int number = 0;
            if (file.ReadIoInt(true, "Signal", k, &number))
                ReleaseOutput(number);
        }
    }
    for (int j = 0; j < numInputs; ++j)
        ReadInputEntry(file, j);
    for (int k = 0; k < numOutputs; ++k)
        ReadOutputEntry(file, k);
}

// --- module list --------------------------------------------------------------------

bool HasModuleList(ParaFile& file)
{
    // A missing count and a count of 0 both mean no list.
    int n = 0;
    return file.ReadInt("moduleNum", &n) && n > 0;
}

void IoMapping::ReadModules(ParaFile& file)
{
    auto l = Lock();
    auto fl = file.Lock();
    m_names.Read(file);
    int num = 0;
    // A file without the count leaves the current modules in place, though the aliases above are
    // already loaded. A count of 0 goes on and clears the list.
    if (!file.ReadCount("moduleNum", &num))
        return;
    ClearModules();
    for (int k = 0; k < num; ++k) {
        wxString text;
        if (!file.ReadIndexedString("moduleAdr", k, &text))
            continue;
        MacAddress address;
        address.FromString(text);
        if (!address.IsValid())
            continue;
        // The module list holds its entries as unique_ptr, so nothing here deletes the entry after
        // AddModule.
        auto* entry = new IoModule;
        entry->address = address;
        int pins = 0;
        // Only 1 to 64 is accepted; a stored 70 is ignored and knownPinCount keeps its initial
        // value.
        if (file.ReadIndexedInt("modulePins", k, &pins) && pins > 0 && pins <= 64)
            entry->knownPinCount = pins;
        AddModule(entry);
    }
    // Tests the count in the file, not the modules added: a count of 2 with two invalid addresses
    // leaves the list empty, without this fallback.
    if (num == 0) {
        MacAddress address;
        address.FromString(GetGeneralParams().ControllerAdr);
        if (address.IsValid()) {
            auto* entry = new IoModule;
            entry->address = address;
            AddModule(entry);
        }
    }
}

void IoMapping::ReportMappingError(const wxString& text)
{
    // The text goes in as an argument, not as the format, because it contains signal names from
    // the file and a percent sign there would be read as a conversion.
    LogMessage(LOG_INOUT | 1, "%s", Utf8(text));
    Print(text);
}

void IoMapping::StoreControllerAddress(const wxString& mac)
{
    GeneralParams& gp = GetGeneralParams();
    // Set before gp.Write, so that the parameters put into the table already carry the new address
    // when the table is saved.
    gp.ControllerAdr = mac;
    gp.Write(ParameterTableFile, true);
    ParameterTableFile.Write();
}
