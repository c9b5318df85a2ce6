// The signal table of the I/O mapping.
#include "io/iomapping.h"

#include "config/errors.h"
#include "config/language.h"

#include <wx/intl.h>

#include "io/modbus.h"
#include "io/ioparasections.h"

namespace {

struct FixedInput {
    int number;
    const char* name;
    bool invert;
};

struct FixedOutput {
    int number;
    const char* name;
};

// Numbers 10 to 18, 20 to 28, 30 to 38 and 40 to 48 are left out because InitSignals builds those
// names per axis.
const FixedInput kFixedInputs[] = {
    {1, "emergency stop", true},   {2, "alarm 1", false},        {3, "alarm 2", false},
    {4, "tool length probe", false}, {5, "stand still", true},   {6, "safety loop 1", false},
    {7, "safety loop 2", false},   {8, "air pressure OK", true}, {9, "3D/edge probe", false},
    {49, "VFD speed OK", false},   {50, "tool clamped", true},   {51, "tool released", true},
    {52, "toolchanger open", true}, {53, "toolchanger closed", true}, {54, "plasma THC up", false},
    {55, "plasma THC down", false}, {56, "plasma touch probe", false}, {57, "plasma arc OK", true},
    {58, "safety door open 1", false}, {59, "safety door open 2", false}, {80, "VFD load", false},
    {81, "auto homing done", false},
};

const FixedOutput kFixedOutputs[] = {
    {1, "servo enable"},          {2, "current reduction"},   {3, "spindle forward"},
    {4, "spindle reverse"},       {5, "PWM output"},          {6, "charge pump"},
    {7, "mist coolant"},          {8, "flood coolant"},       {9, "holding brake"},
    {10, "unlock door"},          {11, "safety loop 1"},      {12, "safety loop 2"},
    {13, "open toolchanger"},     {14, "tool unclamp"},       {15, "tool clean air"},
    {16, "sealing air"},          {17, "servo enable inverted"}, {18, "current reduction inverted"},
    {19, "automatic lubrication"}, {20, "mist coolant X+"},   {21, "mist coolant X-"},
    {22, "mist coolant Y+"},      {23, "mist coolant Y-"},    {24, "traffic light red"},
    {25, "traffic light yellow"}, {26, "traffic light green"}, {27, "homing completed"},
};

// InitSignals gives these outputs SafetyLevel 3 once the signals exist.
const int kSafetyOutputs[] = {2, 6, 9, 10, 11, 12, 17, 24, 27};

// The signal of a slot of the table, made on first use.
template <class S>
S* SignalOf(std::unique_ptr<S>& slot, int i)
{
    // The slot owns the signal, so the returned pointer is good only until the slot is reset. The
    // number is stored in the signal because NextSignal and NextOutputPinSlot resume from it.
    if (!slot) {
        slot = std::make_unique<S>();
        slot->number = i;
    }
    return slot.get();
}

// An analogue assignment: the register range, and the name when one is given.
void TakeRange(Signal& s, double minVal, double maxVal, int minReg, int maxReg, const wxString& name)
{
    s.MinReg = minReg;
    s.MaxReg = maxReg;
    s.MinVal = minVal;
    s.MaxVal = maxVal;
    // A signal with a range is analogue; AssignOutput refuses to add pins to an output marked so.
    s.HasRange = true;
    if (!name.empty())
        s.name = name;
}

// An analogue signal needs an existing register and a range with a scale
// (equal ends would divide by zero).
bool IsAnalogPin(const IoPin& pin, int minReg, int maxReg, bool output)
{
    return pin.IsModbusRegister() && GetModbus().HasRegister(pin.GetDevice(), pin.GetRegister(), output) &&
           minReg != maxReg;
}

} // namespace

const std::array<wxString, 6>& HandwheelButtonNames()
{
    // The order matters: AssignZilmoSignals pairs these names with inputs 72 to 77 by index.
    static const std::array<wxString, 6> names = {"X+", "X-", "Y+", "Y-", "Z+", "Z-"};
    return names;
}

namespace {
// The signal names of the error texts come from the global mapping.
bool MappingSignalText(int signal, wxString& text)
{
    const IoMapping& mapping = GetIoMapping();
    const InputSignal* slot = mapping.GetInputSignal(signal);
    if (!slot)
        return false;
    text = mapping.GetSignalText(*slot, nullptr);
    return true;
}
// The comma expression makes the registration run during static initialisation and leaves true as
// the value of the constant.
const bool s_errorSignalSource = (SetDefaultErrorSignalTextSource(&MappingSignalText), true);
} // namespace

IoMapping& GetIoMapping()
{
    // The button names are built first, so that they outlive the mapping.
    HandwheelButtonNames();
    static IoMapping mapping;
    // This runs on every call, not just on the first, so the registration has to bear being
    // repeated.
    RegisterIoParaSections();
    return mapping;
}

bool IsHomeOrProbeInput(int number)
{
    // These are the two probe inputs, 4 and 9, and the home switches of axes 0 to 8, 30 to 38.
    return number == 4 || number == 9 || (number >= 30 && number <= 38);
}

IoMapping::IoMapping()
{
    InitSignals();
}

IoMapping::~IoMapping()
{
    // Signals go first: ClearSignals gives pins back through the module pointers they hold, so the
    // modules must still exist.
    ClearSignals();
    ClearModules();
}

// --- access -----------------------------------------------------------------------

InputSignal* IoMapping::GetInputSignal(int i) const
{
    // Methods of this class call each other with the lock held, so the same thread must be able to
    // take it again. The pointer outlives the lock taken here; a caller that uses it while others
    // may release signals must hold the lock itself.
    auto l = Lock();
    return InRange(i) ? m_inputs[i].get() : nullptr;
}

OutputSignal* IoMapping::GetOutputSignal(int i) const
{
    auto l = Lock();
    return InRange(i) ? m_outputs[i].get() : nullptr;
}

bool IoMapping::IsInputAssigned(int i) const
{
    auto l = Lock();
    InputSignal* s = GetInputSignal(i);
    // A fixed signal exists without a connection, so the slot alone does not prove an assignment.
    return s && s->pin.IsUsed();
}

bool IoMapping::IsOutputAssigned(int i) const
{
    auto l = Lock();
    OutputSignal* s = GetOutputSignal(i);
    // Pins are kept without gaps from slot 0, so the first one answers for all.
    return s && s->pins[0].IsUsed();
}

bool IoMapping::InputsSharePin(int a, int b) const
{
    auto l = Lock();
    InputSignal* sa = GetInputSignal(a);
    InputSignal* sb = GetInputSignal(b);
    // Both pins must be used; otherwise two unconnected signals could count as sharing one.
    return sa && sb && sa->pin.IsUsed() && sb->pin.IsUsed() && sa->pin == sb->pin;
}

int IoMapping::FindFreeInput() const
{
    auto l = Lock();
    // Numbers below 100 are not handed out, and 0 means that none is free. Nothing is reserved:
    // the same number comes back until something is assigned to it.
    for (int i = 100; i < IO_SIGNAL_COUNT; ++i)
        if (!m_inputs[i])
            return i;
    return 0;
}

int IoMapping::FindFreeOutput() const
{
    auto l = Lock();
    for (int i = 100; i < IO_SIGNAL_COUNT; ++i)
        if (!m_outputs[i])
            return i;
    return 0;
}

IoModuleBase* IoMapping::FindModuleOfPin(int n) const
{
    auto l = Lock();
    for (const auto& entry : m_modules) {
        // The list may hold entries of other types; the cast gives null for those and they are
        // passed over.
        auto* m = dynamic_cast<IoModuleBase*>(entry.get());
        if (m && m->HoldsPin(n))
            return m;
    }
    return nullptr;
}

bool IoMapping::ReadInput(int i) const
{
    auto l = Lock();
    InputSignal* s = GetInputSignal(i);
    return s && s->Read();
}

double IoMapping::ReadAnalogInput(int i) const
{
    auto l = Lock();
    InputSignal* s = GetInputSignal(i);
    return s ? s->ReadAnalog() : 0.0;
}

// --- assigning and releasing inputs -------------------------------------------------

bool IoMapping::CheckPin(const IoPin& pin, bool output, IoModuleBase*& module) const
{
    // A used module pin needs a module that holds it, and a Modbus pin needs an existing register.
    // Anything else passes with a null module, including an unused pin, which is how InitSignals
    // makes signals without a connection.
    module = nullptr;
    if (pin.IsModulePin() && pin.IsUsed()) {
        module = FindModuleOfPin(pin.GetPinNumber());
        return module != nullptr;
    }
    if (pin.IsModbusRegister())
        return GetModbus().HasRegister(pin.GetDevice(), pin.GetRegister(), output);
    return true;
}

bool IoMapping::AssignInput(int i, const IoPin& pin, bool invert, const wxString& name)
{
    auto l = Lock();
    if (!InRange(i))
        return false;
    InputSignal* s = m_inputs[i].get();
    // A connected input is never silently moved to another pin; it has to be released first. An
    // existing signal without a pin is filled in.
    if (s && s->pin.IsUsed())
        return false;
    IoModuleBase* module = nullptr;
    if (!CheckPin(pin, false, module))
        return false;
    // The module counts pins from its own start: pin 105 of a module that begins at 101 is its
    // input 4. This is the last step that can fail, so a refusal leaves the table as it was.
    if (module && !module->AllocInput(pin.GetPinNumber() - module->GetFirstPin()))
        return false;
    // The signal is made only after the checks, because FindFreeInput would take a leftover empty
    // one as occupied.
    s = SignalOf(m_inputs[i], i);
    s->pin = pin;
    s->module = module;
    s->invert = invert;
    // A fixed signal survives its release, so a range from an earlier analogue assignment must be
    // dropped here.
    s->HasRange = false;
    if (!name.empty())
        s->name = name;
    return true;
}

bool IoMapping::AssignInputPin(int i, int pinNumber, bool invert, const wxString& name)
{
    return AssignInput(i, IoPin(IoPin::KindModule, pinNumber, 0, 0, 0), invert, name);
}

bool IoMapping::AssignAnalogInput(int i, const IoPin& pin, double minVal, double maxVal, int minReg,
                                  int maxReg, const wxString& name)
{
    auto l = Lock();
    if (!InRange(i))
        return false;
    InputSignal* s = m_inputs[i].get();
    if (s && s->pin.IsUsed())
        return false;
    if (!IsAnalogPin(pin, minReg, maxReg, false))
        return false;
    s = SignalOf(m_inputs[i], i);
    s->pin = pin;
    // A register belongs to no module, and the null pointer keeps ReleaseInput from giving back a
    // pin that was never allocated.
    s->module = nullptr;
    TakeRange(*s, minVal, maxVal, minReg, maxReg, name);
    return true;
}

void IoMapping::ReleaseInput(int i)
{
    auto l = Lock();
    if (!InRange(i) || !m_inputs[i])
        return;
    InputSignal* s = m_inputs[i].get();
    if (s->pin.IsModulePin() && s->module)
        s->module->FreeInput(s->pin.GetPinNumber() - s->module->GetFirstPin());
    s->pin = IoPin();
    s->module = nullptr;
    // A user signal goes with its pin, which frees its number and ends any pointer to it. A fixed
    // one stays with its name and invert flag.
    if (IsUserSignal(i))
        m_inputs[i].reset();
}

// --- assigning and releasing outputs ------------------------------------------------

bool IoMapping::AssignOutput(int i, const IoPin& pin, const wxString& name)
{
    auto l = Lock();
    if (!InRange(i))
        return false;
    OutputSignal* s = m_outputs[i].get();
    // An output can drive several pins until it is full, but output 5 takes one only, and an
    // analogue output takes no further pin.
    if (s && (s->IsFull() || (i == 5 && s->pins[0].IsUsed()) || s->HasRange))
        return false;
    IoModuleBase* module = nullptr;
    if (!CheckPin(pin, true, module))
        return false;
    if (module && !module->AllocOutput(pin.GetPinNumber() - module->GetFirstPin()))
        return false;
    s = SignalOf(m_outputs[i], i);
    // With an unused pin the call only creates the signal or renames it. The pin count serves as
    // the index of the next free slot, which holds because pins are stored without gaps.
    if (pin.IsUsed()) {
        int slot = s->GetPinCount();
        s->pins[slot] = pin;
        s->modules[slot] = module;
    }
    if (!name.empty())
        s->name = name;
    return true;
}

bool IoMapping::AssignOutputPin(int i, int pinNumber, const wxString& name)
{
    return AssignOutput(i, IoPin(IoPin::KindModule, pinNumber, 0, 0, 0), name);
}

bool IoMapping::AssignAnalogOutput(int i, const IoPin& pin, double minVal, double maxVal, int minReg,
                                   int maxReg, const wxString& name)
{
    auto l = Lock();
    if (!InRange(i))
        return false;
    OutputSignal* s = m_outputs[i].get();
    // An analogue output must start with no pin at all, since its register takes slot 0.
    if (s && s->pins[0].IsUsed())
        return false;
    if (!IsAnalogPin(pin, minReg, maxReg, true))
        return false;
    s = SignalOf(m_outputs[i], i);
    s->pins[0] = pin;
    s->modules[0] = nullptr;
    TakeRange(*s, minVal, maxVal, minReg, maxReg, name);
    return true;
}

void IoMapping::RemoveOutputPin(int i, const IoPin& pin)
{
    auto l = Lock();
    if (!InRange(i) || !m_outputs[i] || !pin.IsUsed())
        return;
    OutputSignal* s = m_outputs[i].get();
    int slot = -1;
    for (int k = 0; k < OutputSignal::MaxPins; ++k)
        if (s->pins[k] == pin) {
            slot = k;
            break;
        }
    if (slot < 0)
        return;
    // The pin goes back to its module before the shift below overwrites the entry.
    if (s->pins[slot].IsModulePin() && s->modules[slot])
        s->modules[slot]->FreeOutput(s->pins[slot].GetPinNumber() - s->modules[slot]->GetFirstPin());
    // Close the gap: with pins 5 and 7, removing 5 moves 7 to slot 0. IsOutputAssigned looks at
    // slot 0 only and ReleaseOutput stops at the first unused pin, so a hole would hide the pins
    // behind it. The modules move along with their pins.
    for (int k = slot; k < OutputSignal::MaxPins - 1; ++k) {
        s->pins[k] = s->pins[k + 1];
        s->modules[k] = s->modules[k + 1];
    }
    s->pins[OutputSignal::MaxPins - 1] = IoPin();
    s->modules[OutputSignal::MaxPins - 1] = nullptr;
    if (!s->pins[0].IsUsed() && IsUserSignal(i))
        m_outputs[i].reset();
}

void IoMapping::ReleaseOutputPin(const IoPin& pin)
{
    auto l = Lock();
    if (!pin.IsUsed())
        return;
    for (int i = 0; i < IO_SIGNAL_COUNT; ++i) {
        OutputSignal* s = m_outputs[i].get();
        if (!s)
            continue;
        for (const IoPin& p : s->pins)
            if (p == pin) {
                RemoveOutputPin(i, pin);
                // Leave at once: RemoveOutputPin may have deleted the signal whose pins this loop
                // walks. Only the first output found with the pin loses it.
                return;
            }
    }
}

void IoMapping::ReleaseOutput(int i)
{
    auto l = Lock();
    if (!InRange(i) || !m_outputs[i])
        return;
    OutputSignal* s = m_outputs[i].get();
    for (int k = 0; k < OutputSignal::MaxPins && s->pins[k].IsUsed(); ++k) {
        if (s->pins[k].IsModulePin() && s->modules[k])
            s->modules[k]->FreeOutput(s->pins[k].GetPinNumber() - s->modules[k]->GetFirstPin());
        s->pins[k] = IoPin();
        s->modules[k] = nullptr;
    }
    // Fixed outputs stay in the table without pins and keep their name and safety level.
    if (IsUserSignal(i))
        m_outputs[i].reset();
}

void IoMapping::InitSignals()
{
    auto l = Lock();
    // Pin 0 creates the signal without a connection. An input that already has a pin is refused by
    // AssignInput and so keeps its pin, name and invert flag.
    for (const FixedInput& f : kFixedInputs)
        AssignInputPin(f.number, 0, f.invert, f.name);
    // Each axis gets one number in every block of ten: axis 3 has servo ready 13, limit- 23, home
    // switch 33 and limit+ 43.
    for (int c = 0; c <= 8; ++c) {
        AssignInputPin(10 + c, 0, true, wxString::Format("servo ready axis%d", c));
        AssignInputPin(20 + c, 0, false, wxString::Format("limit- axis%d", c));
        AssignInputPin(30 + c, 0, false, wxString::Format("home switch axis%d", c));
        AssignInputPin(40 + c, 0, false, wxString::Format("limit+ axis%d", c));
    }
    // An existing output gets its default name back (an analogue one keeps
    // its own, since it takes no further pin).
    for (const FixedOutput& f : kFixedOutputs)
        AssignOutputPin(f.number, 0, f.name);
    // This must follow the loop above, which creates the outputs on the first run.
    for (int n : kSafetyOutputs)
        if (m_outputs[n])
            m_outputs[n]->SafetyLevel = 3;
}

void IoMapping::ClearSignals()
{
    auto l = Lock();
    // Module pins are given back while the signals still know their modules. Afterwards the fixed
    // signals are gone too, and only InitSignals brings them back.
    for (auto& s : m_inputs)
        if (s && s->pin.IsModulePin() && s->pin.IsUsed() && s->module)
            s->module->FreeInput(s->pin.GetPinNumber() - s->module->GetFirstPin());
    for (auto& s : m_outputs) {
        if (!s)
            continue;
        for (int k = 0; k < OutputSignal::MaxPins; ++k)
            if (s->pins[k].IsModulePin() && s->pins[k].IsUsed() && s->modules[k])
                s->modules[k]->FreeOutput(s->pins[k].GetPinNumber() - s->modules[k]->GetFirstPin());
    }
    for (auto& s : m_inputs)
        s.reset();
    for (auto& s : m_outputs)
        s.reset();
    m_storedInputs.clear();
    m_storedOutputs.clear();
}

// --- iteration ----------------------------------------------------------------------

bool IoMapping::NextSignal(InputSignal*& signal) const
{
    auto l = Lock();
    // Pass null to start and the last signal to go on. Its number is read here, so a caller must
    // not release a user signal before stepping past it. Number 0 is not visited.
    int start = signal ? signal->number + 1 : 1;
    for (int i = start < 1 ? 1 : start; i < IO_SIGNAL_COUNT; ++i)
        if (m_inputs[i]) {
            signal = m_inputs[i].get();
            return true;
        }
    signal = nullptr;
    return false;
}

bool IoMapping::NextOutputPinSlot(OutputSignal*& signal, IoPin*& pin, int& slot) const
{
    auto l = Lock();
    // The pin must point into the signal's own array, as its index comes from the pointer
    // difference. An output with two pins is returned with slot 0, then slot 1, and then the
    // search moves to the next output.
    if (signal && pin) {
        int k = int(pin - signal->pins.data());
        if (k >= 0 && k + 1 < OutputSignal::MaxPins && signal->pins[k + 1].IsUsed() && signal->pins[k].IsUsed()) {
            pin = &signal->pins[k + 1];
            slot = k + 1;
            return true;
        }
    }
    int start = signal ? signal->number + 1 : 1;
    for (int i = start < 1 ? 1 : start; i < IO_SIGNAL_COUNT; ++i)
        if (m_outputs[i]) {
            signal = m_outputs[i].get();
            // An output without a connection is returned once as well, so callers must test
            // whether the pin is used.
            pin = &signal->pins[0];
            slot = 0;
            return true;
        }
    // Both pointers return to null at the end, so a further call would start again from the first
    // output.
    signal = nullptr;
    pin = nullptr;
    slot = -1;
    return false;
}

bool IoMapping::NextOutputPin(OutputSignal*& signal, IoPin*& pin) const
{
    int slot;
    return NextOutputPinSlot(signal, pin, slot);
}

// --- descriptions -------------------------------------------------------------------

wxString GetOutputSignalText(const OutputSignal& signal)
{
    // User names are returned as they are, while fixed names are looked up as translation keys.
    // For 61 to 66 the pattern is translated before the number goes in, so one entry serves all
    // six: signal 63 gives axis 3.
    if (IsUserSignal(signal.number))
        return signal.name;
    if (signal.number >= 61 && signal.number <= 66)
        return wxString::Format(TranslateAnyThread("handwheel axis%d LED"), signal.number - 60);
    return TranslateAnyThread(signal.name);
}

// --- handset ------------------------------------------------------------------------

ZilmoModule* IoMapping::FindZilmoModule() const
{
    auto l = Lock();
    for (const auto& entry : m_modules)
        if (auto* z = dynamic_cast<ZilmoModule*>(entry.get()))
            return z->GetKind() == 2 ? nullptr : z;
    return nullptr;
}

bool IoMapping::AssignZilmoSignals()
{
    auto l = Lock();
    ZilmoModule* z = FindZilmoModule();
    if (!z)
        return false;
    const int base = z->GetFirstPin();
    const int kind = z->GetKind();
    // Each offset counts from the module's first pin. Signals 69 (input) and 71 (output) have two
    // rows, one for each kind, since the same pin has another name there.
    struct Entry {
        bool input;
        int signal;
        const char* name;
        int offset;
        int kinds; // bit 0: kind 0, bit 1: kind 1
    };
    static const Entry table[] = {
        {true, 60, "handwheel start button", 1, 3},     {true, 61, "handwheel axis button", 2, 1},
        {true, 62, "handwheel speed button", 3, 1},     {true, 63, "handwheel feed button", 4, 1},
        {true, 64, "handwheel spindle button", 5, 1},   {true, 65, "handwheel enable button", 6, 3},
        {true, 66, "handwheel enable panic", 7, 1},     {true, 67, "handwheel zero button", 8, 3},
        {true, 68, "handwheel park button", 9, 3},      {true, 69, "handwheel coolant button", 10, 1},
        {true, 69, "handwheel exhaust button", 10, 2},  {true, 70, "handwheel macro 1 button", 11, 3},
        {true, 71, "handwheel macro 2 button", 12, 3},  {true, 78, "handwheel measure button", 36, 2},
        {true, 79, "handwheel home button", 37, 2},     {false, 60, "handwheel start LED", 13, 3},
        {false, 67, "handwheel speed LED", 20, 1},      {false, 68, "handwheel feed LED", 21, 1},
        {false, 69, "handwheel spindle LED", 22, 1},    {false, 70, "handwheel park LED", 23, 1},
        {false, 71, "handwheel coolant LED", 24, 1},    {false, 71, "handwheel exhaust LED", 24, 2},
        {false, 72, "handwheel macro 1 LED", 25, 3},    {false, 73, "handwheel macro 2 LED", 26, 3},
        {false, 74, "handwheel enable LED", 27, 2},
    };
    // FindZilmoModule has ruled out kind 2, so every value other than 0 is treated as kind 1.
    const int kindBit = kind == 0 ? 1 : 2;
    // Common signals first, then those of the module's own kind.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Entry& e : table) {
            bool common = e.kinds == 3;
            // Pass 0 takes the rows with mask 3, and pass 1 those of this kind alone. For kind 1,
            // input 69 is skipped in pass 0 and then takes the exhaust row.
            if ((pass == 0) != common || !(e.kinds & kindBit))
                continue;
            if (e.input)
                AssignInputPin(e.signal, base + e.offset, false, e.name);
            else
                AssignOutputPin(e.signal, base + e.offset, e.name);
        }
        // Axis LEDs 1 to 6 are outputs 61 to 66 at offsets 14 to 19, between the start LED at 13
        // and the speed LED at 20.
        if (pass == 1 && kind == 0)
            for (int n = 1; n <= 6; ++n)
                AssignOutputPin(60 + n, base + 13 + n, wxString::Format("handwheel axis%d LED", n));
        // The jog buttons are inputs 72 to 77 at offsets 30 to 35; n = 2 gives input 74 at offset
        // 32, named Y+.
        if (pass == 1 && kind == 1)
            for (int n = 0; n < 6; ++n)
                AssignInputPin(72 + n, base + 30 + n, false,
                               wxString::Format("handwheel %s button", HandwheelButtonNames()[n]));
    }
    // True means that a handset was found. The results of the single assignments are not looked
    // at, so an input that already had a pin keeps it.
    return true;
}

wxString IoModuleBase::GetPinText(const IoPin& pin)
{
    if (!pin.IsUsed())
        return "0";
    if (pin.IsNetBit())
        return wxString::Format(_("net #N%d"), pin.GetNetNumber());
    // The mask keeps the register to 16 bits, so it fits the four hex digits.
    if (pin.IsModbusRegister())
        return wxString::Format(_("MB: %04X-%d"), pin.GetRegister() & 0xFFFF, pin.GetBit());
    IoMapping& map = GetIoMapping();
    // The lock is held until the name is read, because the module pointer refers into the
    // mapping's list. A used pin that no module holds gives an empty text, unlike the "0" of an
    // unused pin.
    auto l = map.Lock();
    IoModuleBase* m = map.FindModuleOfPin(pin.GetPinNumber());
    return m ? m->GetPinName(pin.GetPinNumber() - m->GetFirstPin()) : wxString();
}
