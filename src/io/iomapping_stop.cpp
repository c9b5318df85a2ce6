// Stop conditions, switching the outputs off and the Modbus read schedule.
#include <mutex>
#include <vector>

#include "config/logging.h"
#include "driver/src/controllerport.h"
#include "io/iomapping.h"
#include "io/modbus.h"
#include "machine/generalparams.h"

namespace {

std::mutex& ActiveMutex()
{
    // Built on first use, so it is ready whenever another static object calls in.
    static std::mutex m;
    return m;
}

// Returns a reference, so callers can both read and set the pointer. Do so only while holding
// ActiveMutex.
StopConditions*& ActiveSet()
{
    static StopConditions* active = nullptr;
    return active;
}

IoModuleBase* MainModuleBase()
{
    return dynamic_cast<IoModuleBase*>(GetIoMapping().GetMainModule());
}

} // namespace

// The mutex is released on return, so the set may be destroyed while the caller still holds the
// pointer. CheckActiveStopConditions keeps the mutex for the whole check instead.
StopConditions* GetActiveStopConditions()
{
    std::lock_guard<std::mutex> l(ActiveMutex());
    return ActiveSet();
}

// Holding the mutex makes the destructor of the active set wait until the check is done. Gives 0
// for no stop, 1 for a stop and 2 for an emergency stop.
int CheckActiveStopConditions()
{
    std::lock_guard<std::mutex> l(ActiveMutex());
    return ActiveSet() ? ActiveSet()->CheckStopInputs(true) : 0;
}

StopConditions::StopConditions()
{
    Reset();
}

StopConditions::StopConditions(int signal, bool eStop, int level) : StopConditions()
{
    SetSignalCondition(signal, eStop, level);
}

StopConditions::StopConditions(int signal1, int signal2, bool eStop, int level1, int level2) : StopConditions()
{
    // If both signals lie on the same input, the second call decides.
    SetSignalCondition(signal1, eStop, level1);
    SetSignalCondition(signal2, eStop, level2);
}

StopConditions::~StopConditions()
{
    std::lock_guard<std::mutex> l(ActiveMutex());
    // Only the active set withdraws itself; destroying another one leaves the watch alone.
    if (ActiveSet() == this)
        ActiveSet() = nullptr;
}

// The main module, if there is one, takes index 0, which SetStopCondition relies on. The module
// pointers are not owned, so a set has to be reset and filled again after module objects were
// replaced.
void StopConditions::Reset()
{
    m_select.clear();
    m_eStopSelect.clear();
    m_state.clear();
    m_modules.clear();
    m_main = MainModuleBase();
    if (m_main)
        AddModule(m_main);
}

int StopConditions::FindModule(const IoModuleBase* module) const
{
    for (size_t k = 0; k < m_modules.size(); ++k)
        if (m_modules[k] == module)
            return int(k);
    return -1;
}

// Keeps the four vectors at equal length, so one index serves them all. It does not look for
// duplicates; SetSignalCondition asks FindModule first.
int StopConditions::AddModule(IoModuleBase* module)
{
    if (!module)
        return -1;
    m_modules.push_back(module);
    m_select.push_back(0);
    m_eStopSelect.push_back(0);
    m_state.push_back(0);
    return int(m_modules.size()) - 1;
}

void StopConditions::SetSignalCondition(int n, bool eStop, int level)
{
    IoMapping& map = GetIoMapping();
    auto l = map.Lock();
    InputSignal* s = map.GetInputSignal(n);
    // A signal without a used pin on a module is passed over silently, and no condition is stored.
    if (!s || !s->pin.IsModulePin() || !s->pin.IsUsed() || !s->module)
        return;
    // Pin numbers run across all modules, while the bit table counts within one. With a first pin
    // of 40, pin 50 is local pin 10, which is input bit 0 on a CncVantuModule.
    const int bitNo = s->module->InputBit(s->pin.GetPinNumber() - s->module->GetFirstPin());
    if (bitNo < 0 || bitNo > 31)
        return;
    int k = FindModule(s->module);
    if (k < 0)
        k = AddModule(s->module);
    const uint32_t bit = 1u << bitNo;
    // A bit sits in one of the two masks at most, so setting a signal again moves it between stop
    // and emergency stop.
    if (eStop) {
        m_select[k] &= ~bit;
        m_eStopSelect[k] |= bit;
    } else {
        m_select[k] |= bit;
        m_eStopSelect[k] &= ~bit;
    }
    // Stored is the raw input bit that triggers. Level 1 on a signal that is not inverted stores
    // 0, on an inverted one 1; level 0 gives the opposite.
    if ((level != 0) == s->invert)
        m_state[k] |= bit;
    else
        m_state[k] &= ~bit;
}

void StopConditions::ClearSignalCondition(int n)
{
    IoMapping& map = GetIoMapping();
    auto l = map.Lock();
    InputSignal* s = map.GetInputSignal(n);
    if (!s || !s->pin.IsModulePin() || !s->pin.IsUsed() || !s->module)
        return;
    const int k = FindModule(s->module);
    const int bitNo = s->module->InputBit(s->pin.GetPinNumber() - s->module->GetFirstPin());
    if (k < 0 || bitNo < 0 || bitNo > 31)
        return;
    const uint32_t bit = ~(1u << bitNo);
    // The module stays in the list even when its masks become empty, so SetStopCondition still
    // counts it when deciding whether to watch.
    m_select[k] &= bit;
    m_eStopSelect[k] &= bit;
    m_state[k] &= bit;
}

int StopConditions::CheckStopInputs(bool readExtensions)
{
    // The first module with a match ends the search, and later ones are not read. An emergency
    // stop therefore outranks a plain stop only within the same module.
    for (size_t k = 0; k < m_modules.size(); ++k) {
        IoModuleBase* m = m_modules[k];
        uint32_t inputs = m->GetInputWord();
        if (readExtensions) {
            if (m == m_main)
                continue; // the controller watches its own inputs
            // A closed module is not read; its last stored input word is compared.
            if (m->GetHandle() != 0 && GetIoMapping().GetControllerPort().GetInputs(m->GetHandle(), &inputs))
                m->SetInputWord(inputs);
        }
        // A bit of match is 1 where input and wanted state agree. Inputs 0110 against state 0100
        // differ only in bit 1, so a select mask of 0100 triggers and 0010 does not.
        const uint32_t match = ~(inputs ^ m_state[k]);
        const uint32_t stop = m_select[k] & match;
        const uint32_t eStop = m_eStopSelect[k] & match;
        if (stop || eStop) {
            LogMessage(132, "Inputs=%04x mask=%4x state=%4x estop=%d", inputs, m_select[k], m_state[k],
                       eStop ? 1 : 0);
            return eStop ? 2 : 1;
        }
    }
    return 0;
}

// Splits the work: the masks of the main module go to the controller, and conditions on other
// modules are left to CheckActiveStopConditions through the active set.
void StopConditions::SetStopCondition()
{
    IoModuleBase* main = MainModuleBase();
    m_main = main;
    // The main module may have changed since Reset; the masks are sent only if index 0 still
    // belongs to it.
    if (!m_modules.empty() && main && m_modules[0] == main) {
        LogMessage(130, "SetStopCondition sel=%6x st=%6x esel=%6x", m_select[0], m_state[0], m_eStopSelect[0]);
        if (main->GetHandle() != 0)
            GetIoMapping().GetControllerPort().SetStopCondition(main->GetHandle(), m_select[0], m_state[0],
                                                                m_eStopSelect[0]);
    }
    // True as soon as a module other than the main one is in the list. With the main module alone
    // the active set becomes null.
    const bool watch = m_modules.size() >= 2 || (m_modules.size() == 1 && m_modules[0] != main);
    std::lock_guard<std::mutex> l(ActiveMutex());
    ActiveSet() = watch ? this : nullptr;
}

// Clears the controller's masks and whichever set is active, not just this one. The masks in this
// object stay, so SetStopCondition can set them again.
void StopConditions::ClearStopCondition()
{
    LogMessage(130, "ClearStopCondition");
    const uint32_t handle = GetIoMapping().GetMainHandle();
    if (handle != 0)
        GetIoMapping().GetControllerPort().SetStopCondition(handle, 0, 0, 0);
    std::lock_guard<std::mutex> l(ActiveMutex());
    ActiveSet() = nullptr;
}

// --- outputs ------------------------------------------------------------------------

void IoMapping::AllOutputsOff(bool all)
{
    // The send lock is taken before the mapping lock and is kept until the words are out, past the
    // unlock below. Keep this order wherever both are needed.
    auto sending = SendLock();
    auto l = Lock();
    const GeneralParams& gp = GetGeneralParams();
    const bool keepS = gp.RedundantCircuit != 0;
    const bool keepE = gp.EnablePermanent;
    LogMessage(131, "AllOutputsOff() keepS=%d keepE=%d", keepS ? 1 : 0, keepE ? 1 : 0);
    OutputSignal* s = nullptr;
    IoPin* pin = nullptr;
    int slot = -1;
    while (NextOutputPinSlot(s, pin, slot)) {
        // Signals with an odd SafetyLevel keep their state unless all is set. The exceptions are
        // 11 and 12 without RedundantCircuit and 1 without EnablePermanent, which go off even so.
        if (!all && (s->SafetyLevel & 1)) {
            const bool forced = ((s->number == 11 || s->number == 12) && !keepS) || (s->number == 1 && !keepE);
            if (!forced)
                continue;
        }
        if (pin->IsModbusRegister()) {
            // A spindle or coolant driven over Modbus goes off as a pin does.
            SwitchModbusOutputPin(*pin, false);
            s->state = false;
            s->resend = all;
            continue;
        }
        IoModuleBase* m = s->modules[slot];
        if (!m || !pin->IsModulePin())
            continue;
        // A pin without an output gives bit -1, which SetOutputBit ignores.
        m->SetOutputBit(m->OutputBit(pin->GetPinNumber() - m->GetFirstPin()), false);
        s->state = false;
        s->resend = all;
    }
    // The words go out after the lock is left: a send may wait for room in
    // the window, and the window's status refresh takes the lock.
    struct Word {
        uint32_t handle;
        uint16_t word;
        bool main;
    };
    // Handles and words are copied under the lock, so the sending loop does not touch module
    // objects, which may change once the lock is gone.
    std::vector<Word> words;
    for (size_t i = 0; i < m_modules.size(); ++i) {
        auto* m = dynamic_cast<IoModuleBase*>(m_modules[i].get());
        if (!m || !m->IsOpen())
            continue;
        LogMessage(131, "AllOutputsOff() i=%d mod=%X state=%X", int(i), m->GetHandle(), m->GetOutputWord());
        // Only the low 16 bits are sent; an output bit from 16 up is not in this word.
        words.push_back({m->GetHandle(), uint16_t(m->GetOutputWord()), i == 0});
    }
    l.unlock();
    ControllerPort& port = GetControllerPort();
    for (const Word& w : words) {
        int32_t cmd = 0;
        port.SetOutputs(w.handle, w.word, &cmd, false);
        if (w.main)
            port.SetPwm(w.handle, 0, &cmd, false, 0);
    }
}

bool SwitchModbusOutputPin(const IoPin& pin, bool on)
{
    Modbus& mb = GetModbus();
    // The lock spans reading the register, changing the bit and scheduling the write, so the new
    // value is built on one consistent state.
    auto ml = mb.Lock();
    ModbusRegister* r = pin.IsModbusRegister() ? mb.FindRegister(pin.GetModbusKey(1)) : nullptr;
    if (!r)
        return false;
    // Only the pin's own bit changes: with bit 3 the mask is 8, so a value of 5 becomes 13 when
    // switched on and 5 again when switched off.
    const int32_t mask = int32_t(1) << (pin.GetBit() & 31);
    const int32_t value = r->GetValue();
    const int32_t next = on ? (value | mask) : (value & ~mask);
    // A bit that already has the wanted state causes no write, yet the result is still true. False
    // means that no register was found.
    if (next != value)
        mb.ScheduleWrite(r, next);
    return true;
}

void IoMapping::CompileModbusSchedule()
{
    auto l = Lock();
    LogMessage(8195, "CompileModbusSchedule start");
    Modbus& mb = GetModbus();
    // Mapping lock first, then the Modbus lock, the same order as in AllOutputsOff.
    auto ml = mb.Lock();
    // Starting from an empty schedule drops registers whose input signals are gone.
    mb.ClearSchedule();
    for (const auto& s : m_inputs)
        if (s && s->pin.IsModbusRegister())
            if (ModbusRegister* r = mb.FindRegister(s->pin.GetModbusKey(0)))
                mb.ScheduleRead(r);
    LogMessage(8195, "CompileModbusSchedule end");
}
