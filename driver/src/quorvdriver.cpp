/*
 * Turns the program's calls into command records for one controller module and reads back that
 * module's last reported status. A call finds its module by handle, checks its arguments, builds a
 * ControllerCommand and hands it to the module's send window, either collected with others
 * (SendBundled) or leaving at once (SendNow). Status reads take what the module's replies have
 * left behind, so they cost no exchange; GetPar and Sync are the calls that can wait for
 * acknowledgements. A module is found by a scan, then opened, used and closed. Failures leave an
 * error in the module's record or in the driver's own, where GetError collects it. One driver
 * instance serves the whole program, built at its first use from options that must be set before.
 */
#include "driver/src/quorvdriver.h"

#include "driver/src/quorvinternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

// The log is created and registered before QuorvInternal, so that messages from the parts built
// there have somewhere to go. m_status comes from the log object too and is good for as long as
// m_log lives.
QuorvDriver::QuorvDriver(const DriverOptions& options)
{
    m_log = std::make_unique<Log_Client>(options.logSection.c_str());
    SetDriverLog(m_log.get());
    m_status = m_log->GetShared();
    m_log->SetCategoryMask(512);
    m_log->SetMaxLevel(15);
    m_internal = std::make_unique<QuorvInternal>(options.adapters);
    print_message(0x204, "Creator MainThread self=%04X thread=%d", unsigned(pthread_self() & 0xFFFF),
                  int(syscall(SYS_gettid)));
}

// Takes things down in the reverse order: the internals go while the log and its status words
// still exist. The global log pointer is cleared when it still points at this driver's log, so a
// log registered by someone else stays in place.
QuorvDriver::~QuorvDriver()
{
    m_internal.reset();
    if (GetDriverLog() == m_log.get())
        SetDriverLog(nullptr);
    m_log.reset();
}

AlarmClock* QuorvDriver::GetClock() { return m_internal->GetClock(); }

int QuorvDriver::AdapterCount() { return int(m_internal->Adapters().size()); }

int QuorvDriver::LostSendBuffers() { return m_internal->LostSendBuffers(); }

// An unknown handle gives -3, one below STAT_DOWN and thus different from every ModStat value.
int QuorvDriver::GetModuleState(uint32_t handle)
{
    ModulePtr m = m_internal->LookupModule(handle);
    return m ? m->GetModStat() : STAT_DOWN - 1;
}

// --- errors and modules -----------------------------------------------------------
bool QuorvDriver::GetError(uint32_t handle, DriverError* out, size_t length)
{
    if (!out)
        return false;
    ModulePtr m = handle ? m_internal->LookupModule(handle) : nullptr;
    ErrorRecord* rec = &m_internal->OwnError();
    if (m) {
        // This lock ends with its block because rec may be the same record, and locking a
        // std::mutex twice in one thread would hang. Another thread can take the error between the
        // two locks, which is why the code is tested again below.
        std::lock_guard<std::mutex> lock(m->error.mutex);
        if (m->error.error.code != 0)
            rec = &m->error;
    }
    std::lock_guard<std::mutex> lock(rec->mutex);
    DriverError& e = rec->error;
    if (e.code == 0) {
        if (length >= sizeof out->code)
            out->code = 0;
        return false;
    }
    DriverError copy = e;
    // The full text, standard wording plus detail, is put together when the caller's buffer holds
    // the whole structure, and is cut at 255 characters. A shorter buffer gets just the leading
    // bytes of the record.
    if (length >= sizeof(DriverError)) {
        std::string text = std::string(ErrorText(e.code).utf8_str()) + e.text;
        memset(copy.text, 0, sizeof copy.text);
        strncpy(copy.text, text.c_str(), 255);
    }
    memcpy(out, &copy, std::min(length, sizeof(DriverError)));
    // Reading uses the error up, also when a short buffer received part of it.
    e.code = 0;
    return true;
}

// Broadcasts a scan, then returns the first free module. ScanNext walks on from a handle without
// scanning again, so a loop over the modules starts here.
uint32_t QuorvDriver::ScanFirst()
{
    m_internal->ScanNetwork(kBroadcastMac, nullptr);
    return m_internal->NextFreeModule(0, false);
}

uint32_t QuorvDriver::ScanNext(uint32_t handle) { return m_internal->NextFreeModule(handle, true); }

// A short buffer receives the leading part of the description. With a null out the call merely
// tells whether the handle is known; an unknown one sets the caller's handle field to 0 if there
// is room for it.
bool QuorvDriver::GetModuleInfo(uint32_t handle, ModuleDescription* out, size_t length)
{
    ModulePtr m = m_internal->LookupModule(handle);
    if (!m) {
        SetError(m_internal->OwnError(), DERR_NOT_FOUND, handle);
        if (out && length >= sizeof out->handle)
            out->handle = 0;
        return false;
    }
    if (out) {
        ModuleDescription d;
        m->GetInfo(d);
        memcpy(out, &d, std::min(length, sizeof d));
    }
    return true;
}

// Opens a module in state STAT_FREE by scanning for its address with the open mode set. Success
// shows in the state the scan leaves behind, not in the scan's return value.
bool QuorvDriver::OpenModule(uint32_t handle, int mode)
{
    print_message(0x203, "OpenModule() start");
    ModulePtr m = m_internal->LookupModule(handle);
    if (!m) {
        SetError(m_internal->OwnError(), DERR_NOT_FOUND, handle);
        print_message(0x203, "OpenModule() end");
        return false;
    }
    if (m->GetModStat() != STAT_FREE) {
        SetError(m->error, DERR_WRONG_STATE, handle);
        print_message(0x203, "OpenModule() end");
        return false;
    }
    MacAddress6 mac = m->GetModuleMac();
    NetInterface* adapter = m->GetNetInterface();
    // The window is reset before the scan, so that numbering and state left from an earlier
    // connection are gone when the module answers.
    m->Reset();
    m_internal->SetOpenMode(uint8_t(mode));
    m_internal->ScanNetwork(mac, adapter);
    bool ok = false;
    // STAT_RESCOM is the sign that the module answered the open request; any other state means it
    // did not. The user added to the adapter here is released again in CloseModule.
    if (m->GetModStat() == STAT_RESCOM) {
        if (adapter)
            adapter->AddUser();
        m->SetModStat(STAT_CONNECTED);
        print_message(0x203, "OpenModule() ok");
        StatusAdd(m_status, SW_OPENED);
        ok = true;
    }
    // The open mode must go back to 0 on success and failure alike, or the next plain scan would
    // carry it too.
    m_internal->SetOpenMode(0);
    print_message(0x203, "OpenModule() end");
    return ok;
}

// Looks among the known modules first, scans for the address if that fails, then looks once more.
// Returns 0 when the module is still missing or in a state other than free, connected or update.
uint32_t QuorvDriver::SearchModule(const MacAddress6& mac)
{
    print_message(0x203, "SearchModule() start");
    uint32_t handle = MacToHandle(mac);
    for (int attempt = 0; attempt < 2; ++attempt) {
        ModulePtr m = m_internal->LookupModule(handle);
        // A handle has 32 bits and a MAC address 48, so two addresses can share a handle; the full
        // address decides.
        if (m && m->GetModuleMac() == mac) {
            int st = m->GetModStat();
            if (st == STAT_FREE || st == STAT_CONNECTED || st == STAT_UPDATE) {
                print_message(0x203, "SearchModule() ok");
                return handle;
            }
        }
        if (attempt == 0 && !m_internal->ScanNetwork(mac, nullptr))
            break;
    }
    print_message(0x203, "SearchModule() fail");
    return 0;
}

bool QuorvDriver::CloseModule(uint32_t handle)
{
    print_message(0x203, "CloseModule() start");
    ModulePtr m = m_internal->FindModule(handle, true);
    if (!m) {
        print_message(0x203, "CloseModule() end");
        return false;
    }
    // The end frame has to go out before the state change and the reset, which would take the
    // connection away from under it. Its result does not matter: the module is closed on this side
    // either way.
    m->SendEndCom();
    // The state is read after the wait for the end frame, since it can change meanwhile. A
    // connected module becomes free and can be opened again; from any other state, such as an
    // update, it goes down, and OpenModule refuses it while it stays so.
    int st = m->GetModStat();
    m->SetModStat(st == STAT_CONNECTED ? STAT_FREE : STAT_DOWN);
    m->Reset();
    if (NetInterface* a = m->GetNetInterface())
        a->ReleaseUser();
    StatusAdd(m_status, SW_CLOSED);
    print_message(0x203, "CloseModule() end");
    return true;
}

bool QuorvDriver::IsConnectionBad(uint32_t handle)
{
    ModulePtr m = m_internal->LookupModule(handle);
    return m ? m->ConnectionIsBad() : false;
}

// --- commands -----------------------------------------------------------------------
static bool RangeError(const ModulePtr& m, uint32_t handle)
{
    SetError(m->error, DERR_RANGE, handle);
    return false;
}

bool QuorvDriver::SetAcceleration(uint32_t handle, double a, double vmax, double filterTime, double estopAcc,
                                  double t)
{
    StatusAdd(m_status, SW_SETACC);
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    // The negated comparisons also refuse NaN, for which every ordered comparison is false.
    if (!(a > 0) || !(vmax > 0) || !(filterTime >= 0) || !(t >= 0))
        return RangeError(m, handle);
    // This maximum is the scale for later velocities: RawVelocity sends them as a fraction of it,
    // so it has to match what the controller is told.
    m->SetMaxVelocity(vmax);
    return m->SendBundled(ControllerCommand::Acceleration(a, vmax, filterTime, estopAcc, t, m->AtLeast135()));
}

// Allows half a raw step above the maximum, so that rounding in the caller's arithmetic is no
// range error: with vmax 100 the limit is about 100.00076. RawVelocity clamps the excess to 65535.
static double VelocityLimit(double vmax) { return vmax * (1.0 + 0.5 / 65535.0); }

// Scales a velocity to 0..65535 of the maximum: v 20 with vmax 100 gives 0.2 * 65535 = 13107, and
// v equal to vmax gives 65535. Without a positive maximum the result is 0, which also avoids the
// division by zero.
static uint16_t RawVelocity(double v, double vmax)
{
    if (!(vmax > 0))
        return 0;
    return uint16_t(TruncClamp(v / vmax * 65535.0, 0, 65535));
}

// Converts without sending. A negative or NaN velocity gives 0 with no range error, while one
// above the limit gives 0xFFFF and an error. Since v equal to vmax gives 0xFFFF as well, the error
// alone tells the two apart.
int QuorvDriver::VelocityToRaw(uint32_t handle, double v)
{
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m || !(v >= 0))
        return 0;
    double vmax = m->GetMaxVelocity();
    if (v > VelocityLimit(vmax)) {
        SetError(m->error, DERR_RANGE, handle);
        return 0xFFFF;
    }
    return RawVelocity(v, vmax);
}

bool QuorvDriver::SetVelocity(uint32_t handle, double v)
{
    StatusAdd(m_status, SW_SETVEL);
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    double vmax = m->GetMaxVelocity();
    // Negative and NaN values are refused here, unlike in VelocityToRaw. Zero passes even while
    // the maximum is 0, which ImmediateOutput relies on.
    if (!(v >= 0) || v > VelocityLimit(vmax))
        return RangeError(m, handle);
    print_message(0x206, "SetVelocity 1");
    bool ok = m->SendBundled(ControllerCommand::Velocity(RawVelocity(v, vmax)));
    print_message(0x206, "SetVelocity 2");
    return ok;
}

bool QuorvDriver::SendMapping(uint32_t handle, const uint8_t* pairs, int count)
{
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    if (!pairs || count < 0)
        return RangeError(m, handle);
    // pairs holds 2 * count bytes, one record for two bytes. The loop ends at the first refused
    // record; those before it stay collected and still go out. A count of 0 succeeds without
    // sending.
    for (int i = 0; i < count; ++i)
        if (!m->SendBundled(ControllerCommand::Mapping(pairs[2 * i], pairs[2 * i + 1])))
            return false;
    return true;
}

bool QuorvDriver::SetStopCondition(uint32_t handle, uint32_t select, uint32_t state, uint32_t estopSelect)
{
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    return m->SendNow(ControllerCommand::StopCondition(select, state, estopSelect, m->AtLeast135()));
}

// Collects one motion record and may wait for room in the window. level and cmdNum are filled in
// before the record is handed over, so they are set even when the call then returns false.
bool QuorvDriver::SendPosition(uint32_t handle, const int32_t* values, int k, int32_t* cmdNum, int* level)
{
    StatusAdd(m_status, SW_SENDPOS);
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    if (k < 1 || k > 6 || !values)
        return RangeError(m, handle);
    int lv = 0;
    // Read before the record is added, so the level does not count this position.
    m->GetStatus(&lv, nullptr);
    if (level)
        *level = lv;
    uint16_t n = m->NextCommandNumber();
    // The 16-bit number is handed out as signed: 40000 arrives at the caller as -25536.
    if (cmdNum)
        *cmdNum = int16_t(n);
    return m->SendBundled(ControllerCommand::NextPosition(n, values, k));
}

// Common end of the output calls. With collect the record waits in the open frame and keeps its
// place among the collected motion records; without it the record leaves at once and a zero
// velocity follows. False can therefore also mean that the output went out but the velocity record
// was refused.
bool QuorvDriver::ImmediateOutput(uint32_t handle, const ControllerCommand& rec, bool collect)
{
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    if (collect)
        return m->SendBundled(rec);
    // A record the link does not take (no room while it is seen bad, or no
    // longer connected) is the caller's to send again: it hears of it.
    if (!m->SendNow(rec)) {
        print_message(0x201, "Output record refused by the link");
        return false;
    }
    // A collected zero velocity follows the output change within 5 ms.
    return SetVelocity(handle, 0.0);
}

bool QuorvDriver::SetPwm(uint32_t handle, double duty, int32_t* cmdNum, bool collect, double analogue)
{
    StatusAdd(m_status, SW_SETPWM);
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    // The command number is part of the record and goes to the caller before the sending, so
    // cmdNum is set even if the link refuses the record. SetOutputs and SetOutputSync work the
    // same way.
    uint16_t n = m->NextCommandNumber();
    if (cmdNum)
        *cmdNum = int16_t(n);
    return ImmediateOutput(handle, ControllerCommand::Pwm(n, duty, analogue, m->NewerThan131()), collect);
}

bool QuorvDriver::SetOutputs(uint32_t handle, uint16_t word, int32_t* cmdNum, bool collect)
{
    StatusAdd(m_status, SW_SETOUT);
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    uint16_t n = m->NextCommandNumber();
    if (cmdNum)
        *cmdNum = int16_t(n);
    return ImmediateOutput(handle, ControllerCommand::Outputs(n, word), collect);
}

bool QuorvDriver::SetOutputSync(uint32_t handle, uint8_t bit, bool state, int32_t* cmdNum, bool collect)
{
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    uint16_t n = m->NextCommandNumber();
    if (cmdNum)
        *cmdNum = int16_t(n);
    return ImmediateOutput(handle, ControllerCommand::OutputSync(n, bit, state ? 1 : 0), collect);
}

bool QuorvDriver::SetAxisPosition(uint32_t handle, int axis, int32_t position)
{
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    if (axis < 0 || axis >= 6)
        return RangeError(m, handle);
    return m->SendNow(ControllerCommand::SetPosition(uint8_t(axis), position));
}

bool QuorvDriver::GetActualPosition(uint32_t handle, int32_t* positions, int k, int32_t* refNum)
{
    StatusAdd(m_status, SW_GETPOS);
    ModulePtr m = m_internal->FindModule(handle, true);
    if (!m)
        return false;
    // With null positions k is ignored and just refNum is delivered. A bad k is recorded in the
    // driver's own error, which GetError reads for this handle as long as the module has none
    // pending.
    if (positions && (k <= 0 || k > 6)) {
        SetError(m_internal->OwnError(), DERR_RANGE, handle);
        return false;
    }
    m->GetPositions(positions, positions ? k : 0, refNum);
    return true;
}

// Delivers the low 24 bits of the inputs last reported, without asking the module.
bool QuorvDriver::GetInputs(uint32_t handle, uint32_t* inputs)
{
    StatusAdd(m_status, SW_GETIN);
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    if (!inputs)
        return RangeError(m, handle);
    *inputs = m->GetInputs() & 0xFFFFFF;
    return true;
}

bool QuorvDriver::GetBufferStatus(uint32_t handle, int* level, int* flags)
{
    StatusAdd(m_status, SW_GETBUF);
    ModulePtr m = m_internal->FindModule(handle, true);
    if (!m)
        return false;
    if (!level && !flags)
        return RangeError(m, handle);
    int f = m->GetStatus(level, flags);
    // Flag 0x10 is answered with a Modbus acknowledgement and then cleared in the stored status,
    // or each further call would acknowledge it again. The caller still sees the flag, because
    // flags was filled before.
    if (f & 0x10) {
        m->SendNow(ControllerCommand::ModbusAck());
        m->ClearStatusModbus();
    }
    return true;
}

// SendNow adds to the open frame before flushing it, so records collected earlier go out ahead of
// this one.
bool QuorvDriver::ClearBuffer(uint32_t handle)
{
    StatusAdd(m_status, SW_CLEARBUF);
    ModulePtr m = m_internal->FindModule(handle, false);
    return m && m->SendNow(ControllerCommand::ClearBuffer());
}

bool QuorvDriver::SetFeedOverride(uint32_t handle, double percent)
{
    StatusAdd(m_status, SW_FEEDOVR);
    ModulePtr m = m_internal->FindModule(handle, false);
    return m && m->SendNow(ControllerCommand::FeedOverride(percent));
}

bool QuorvDriver::FeedOverrideFull(uint32_t handle) { return SetFeedOverride(handle, 100.0); }
bool QuorvDriver::FeedOverrideZero(uint32_t handle) { return SetFeedOverride(handle, 0.0); }

bool QuorvDriver::SendNop(uint32_t handle)
{
    ModulePtr m = m_internal->FindModule(handle, false);
    return m && m->SendNow(ControllerCommand::Nop());
}

bool QuorvDriver::SendCommand5(uint32_t handle)
{
    ModulePtr m = m_internal->FindModule(handle, false);
    return m && m->SendNow(ControllerCommand::Halt());
}

// With wait, returns once the module has acknowledged all frames; without it, keeps an idle
// connected link alive and returns. During an update it waits in both cases. A broken link gives
// false, while the remaining states have nothing to wait for and give true.
bool QuorvDriver::Sync(uint32_t handle, bool wait)
{
    ModulePtr m = m_internal->FindModule(handle, true);
    if (!m)
        return false;
    switch (m->GetModStat()) {
    case STAT_CONNECTED:
        // The poll's keep-alive never waits for room in the window: while
        // eight frames are unanswered their repeats ask the module.
        if (wait || (m->IdleTime() > 20000 && m->HasRoom()))
            m->SendNow(ControllerCommand::Nop());
        // The result of the Nop above is not needed: if the link goes down, FlushAndWait reports
        // it.
        if (wait)
            return m->FlushAndWait();
        return true;
    case STAT_UPDATE:
        return m->FlushAndWait();
    case STAT_BROKEN:
        return false;
    default:
        return true;
    }
}

bool QuorvDriver::StartUpdate(uint32_t handle, const uint8_t block[128])
{
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    if (!block)
        return RangeError(m, handle);
    if (!m->SendNow(ControllerCommand::UpdateKey(block)))
        return false;
    // The state changes once the key record has been accepted for sending, not once it is
    // acknowledged. WriteUpdateBlock insists on this state, and the link is judged bad later while
    // it lasts.
    m->SetModStat(STAT_UPDATE);
    return true;
}

bool QuorvDriver::WriteUpdateBlock(uint32_t handle, int address, int length, const uint8_t* bytes)
{
    ModulePtr m = m_internal->LookupModule(handle);
    if (!m)
        return false;
    if (m->GetModStat() != STAT_UPDATE) {
        SetError(m->error, DERR_WRONG_STATE, handle);
        return false;
    }
    // Blocks go in units of 32 bytes: the address is a multiple of 32 up to 0x8000, the length one
    // of 32, 64 and so on to 224. Address 0x20 with length 64 passes, length 48 does not.
    if (!bytes || address < 0 || address > 0x8000 || address % 32 != 0 || length < 32 || length > 224 ||
        length % 32 != 0)
        return RangeError(m, handle);
    return m->SendNow(ControllerCommand::UpdateData(uint16_t(address), bytes, length));
}

bool QuorvDriver::SetThc(uint32_t handle, bool on, int axis, double gain, double voltage, double deadband,
                         int32_t lower, int32_t upper, int32_t velocity, int32_t acceleration, uint8_t automatic,
                         bool invert)
{
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    // The limits must leave a real range, so upper equal to lower is refused too.
    if (axis < 0 || axis > 5 || acceleration <= 0 || upper <= lower || velocity < 50)
        return RangeError(m, handle);
    return m->SendNow(ControllerCommand::Thc(on, uint8_t(axis), gain, voltage, deadband, lower, upper, velocity,
                                             acceleration, automatic, invert));
}

bool QuorvDriver::SendCommand21(uint32_t handle, uint16_t a, uint16_t b, uint16_t c)
{
    ModulePtr m = m_internal->FindModule(handle, false);
    return m && m->SendNow(ControllerCommand::Code21(a, b, c));
}

bool QuorvDriver::SetPar(uint32_t handle, uint16_t index, const int32_t* values, int k)
{
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    // k may be 0, and values may then be null; the record carries the index without values.
    if (k < 0 || k > 6 || (k > 0 && !values))
        return RangeError(m, handle);
    return m->SendNow(ControllerCommand::SetPar(index, values, k));
}

bool QuorvDriver::GetPar(uint32_t handle, uint16_t index, int32_t* values, int k)
{
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    if (k < 0 || k > 6 || (k > 0 && !values))
        return RangeError(m, handle);
    if (!m->SendNow(ControllerCommand::GetPar(index, uint8_t(k))))
        return false;
    // The values come back with the module's replies, so the request has to be answered before
    // they are copied; without the wait the caller would get those of an earlier request. The
    // status keeps a single set of six values, so finish one GetPar before starting the next.
    if (!m->FlushAndWait())
        return false;
    m->GetParValues(values, k);
    return true;
}

bool QuorvDriver::UBufOutput(uint32_t handle, uint8_t bit, uint8_t state)
{
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    print_message(0x204, "UBufOutput c=%d l=%d, b=%d s=%d", REC_UBUF_OUTPUT, 2, bit, state);
    return m->SendNow(ControllerCommand::UBufOutput(bit, state));
}

bool QuorvDriver::SetSpindleOverride(uint32_t handle, double percent)
{
    ModulePtr m = m_internal->FindModule(handle, false);
    return m && m->SendNow(ControllerCommand::SpindleOverride(percent));
}

bool QuorvDriver::StartHandwheelJog(uint32_t handle, double q1, double q2, double q3, double q4)
{
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    int32_t ratio = 0;
    uint8_t t1 = 0, t2 = 0;
    // With q1 zero, negative or NaN the record goes out with ratio and both time bytes 0.
    if (q1 > 0) {
        // The ratio is sent in units of 1/2^30 and capped at 1: q1 100 and q2 1 give 0.5, sent as
        // 536870912.
        double r = std::min(1.0, q1 / q2 / 200.0);
        ratio = int32_t(TruncClamp(r * 1073741824.0, INT32_MIN, INT32_MAX));
        // Counts q3 in steps of 0.005 and q4 in steps of 0.00125; q3 0.5 gives 100. Just the low
        // byte is kept, so the counts fit for q3 below 1.28 and q4 below 0.32.
        t1 = uint8_t(uint16_t(TruncClamp(q3 / 0.005, -32768, 65535)) & 0xFF);
        t2 = uint8_t(uint16_t(TruncClamp(q4 / 0.00125, -32768, 65535)) & 0xFF);
    }
    return m->SendNow(ControllerCommand::HandwheelMode(ratio, t1, t2));
}

bool QuorvDriver::HandwheelJog(uint32_t handle, int32_t value, const int32_t* values, int k)
{
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    if (k < 1 || k > 6 || !values)
        return RangeError(m, handle);
    return m->SendNow(ControllerCommand::HandwheelJog(value, values, k));
}

bool QuorvDriver::UpdateDisplay(uint32_t handle, uint16_t value, const uint8_t* bytes, int length)
{
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    if (length < 1 || length > 60 || !bytes)
        return RangeError(m, handle);
    // Collected rather than sent at once, so display text shares frames with other records.
    return m->SendBundled(ControllerCommand::Display(value, bytes, length));
}

bool QuorvDriver::ModbusRequest(uint32_t handle, const uint8_t* bytes, int length)
{
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    if (length < 1 || length > 254 || !bytes)
        return RangeError(m, handle);
    return m->SendNow(ControllerCommand::Modbus(bytes, length));
}

// False also means that no reply has arrived yet, so the caller can ask again after a
// ModbusRequest.
bool QuorvDriver::ModbusReply(uint32_t handle, uint8_t* out, int length)
{
    ModulePtr m = m_internal->FindModule(handle, false);
    if (!m)
        return false;
    return m->GetModbusReply(out, length) > 0;
}

// --- the program's driver -----------------------------------------------------------
namespace {
// Guards the pending options and g_built.
std::mutex g_driverMutex;
// A static inside a function exists from its first use, so options can be set even while other
// files' globals are still being constructed.
DriverOptions& PendingOptions()
{
    static DriverOptions options;
    return options;
}
bool g_built = false;
} // namespace

// Options given after the first GetQuorvDriver call are ignored without notice, since the driver
// has already been built from the earlier ones.
void SetDriverOptions(const DriverOptions& options)
{
    std::lock_guard<std::mutex> lock(g_driverMutex);
    if (!g_built)
        PendingOptions() = options;
}

QuorvDriver& GetQuorvDriver()
{
    // The initializer runs once, and threads arriving meanwhile wait for it. It holds
    // g_driverMutex while the driver is constructed, so nothing in that construction may call
    // SetDriverOptions. The inner static has the driver destroyed at program end, before the
    // options it was built from.
    static QuorvDriver* driver = [] {
        std::lock_guard<std::mutex> lock(g_driverMutex);
        g_built = true;
        static QuorvDriver instance(PendingOptions());
        return &instance;
    }();
    return *driver;
}
