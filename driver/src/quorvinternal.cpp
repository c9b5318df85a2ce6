/*
 * Keeps the controller modules found on the network in a map keyed by handle and routes received
 * frames to them. An adapter passes each frame to DispatchFrame, which looks up the sender and,
 * while a scan is running, lets HandleScanReply create or refresh the module. ScanNetwork sends
 * the requests, waits for those replies to fill the map, then settles the state of the modules
 * that answered and drops stale ones. The map has a reader/writer lock, while module descriptions,
 * error records and scan targets have mutexes of their own. Modules use the clock and the job
 * queue, so both must outlive them.
 */
#include "driver/src/quorvinternal.h"

#include "config/language.h"
#include "driver/src/driverlog.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <thread>
#include <wx/intl.h>

// --- error records ------------------------------------------------------------------
void SetError(ErrorRecord& record, int code, uint32_t handle, const char* text)
{
    // The shared error counter goes up for every call, whichever record is written, while the
    // record itself keeps just the latest error.
    StatusAdd(DriverStatusBlock(), SW_ERRORS);
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        DriverError& e = record.error;
        e.code = code;
        e.module = handle;
        // Clearing the whole field and copying at most one byte less than its size keeps the text
        // terminated; a longer text is cut, and a null one leaves it empty.
        memset(e.text, 0, sizeof e.text);
        if (text)
            strncpy(e.text, text, sizeof e.text - 1);
        e.time = uint32_t(time(nullptr));
    }
    print_message(0x201, "SetError n=%d Mod=%d %s", code, int(handle), text ? text : "");
}

wxString ErrorText(int code)
{
    // Also on the real machine's worker (its driver error after a lost link).
    switch (code) {
    case 0: return TranslateAnyThread("no error");
    case 1: return TranslateAnyThread("module not found");
    case 3: return TranslateAnyThread("range or parameter error");
    case -11: return TranslateAnyThread("pcap: unable to open network device list");
    case -12: return TranslateAnyThread("pthread_create() failed");
    default: return TranslateAnyThread("unknown error number");
    }
}

// --- ModuleInfo ---------------------------------------------------------------------
ModuleInfo::ModuleInfo(NetInterface* adapter, const uint8_t* frame, size_t caplen)
{
    NewModule(adapter, frame, caplen);
}

ModuleInfo::~ModuleInfo() = default;

// Runs for a new module and again whenever a known one answers a scan, so a changed version or
// adapter replaces the old values. The parse result is not checked here; HandleScanReply has
// already parsed the same frame successfully before it gets this far. SetLink is called only after
// m_infoMutex is released.
void ModuleInfo::NewModule(NetInterface* adapter, const uint8_t* frame, size_t caplen)
{
    IdentityData id;
    ParseIdentity(frame, caplen, id);
    ControllerFrame h;
    h.Read(frame, caplen);
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        m_product = id.product;
        m_hardware = id.hardware;
        m_software = id.software;
        m_netif = adapter;
        m_handle = MacToHandle(h.source);
        m_newer131 = SoftwareNewerThan131(m_software);
        m_atLeast135 = SoftwareAtLeast135(m_software);
    }
    print_message(0x203, "NewModule: %s hw=%s sw=%s", id.product.c_str(), id.hardware.c_str(),
                  id.software.c_str());
    // Our side of the link is the adapter that received the reply, whatever
    // destination the peer wrote.
    SetLink(adapter, adapter->GetOwnMac(), h.source);
}

void ModuleInfo::GetInfo(ModuleDescription& d)
{
    d = ModuleDescription{};
    // Fetched before m_infoMutex is taken, so that this lock is not held during the call into the
    // link part of the module.
    MacAddress6 mac = GetModuleMac();
    std::lock_guard<std::mutex> lock(m_infoMutex);
    d.handle = m_handle;
    // Each copy stops one byte short of its field, so the last byte keeps its value from the reset
    // above and long names are cut.
    strncpy(d.software, m_software.c_str(), sizeof d.software - 1);
    strncpy(d.hardware, m_hardware.c_str(), sizeof d.hardware - 1);
    strncpy(d.product, m_product.c_str(), sizeof d.product - 1);
    memcpy(d.mac, mac.data(), 6);
    d.word512 = m_word512;
    if (m_netif)
        strncpy(d.adapter, m_netif->GetName().c_str(), sizeof d.adapter - 1);
}

NetInterface* ModuleInfo::GetNetInterface()
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    return m_netif;
}
bool ModuleInfo::NewerThan131()
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    return m_newer131;
}
bool ModuleInfo::AtLeast135()
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    return m_atLeast135;
}
std::string ModuleInfo::GetSoftware()
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    return m_software;
}
std::string ModuleInfo::GetHardware()
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    return m_hardware;
}
std::string ModuleInfo::GetProduct()
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    return m_product;
}
double ModuleInfo::GetMaxVelocity()
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    return m_maxVelocity;
}
void ModuleInfo::SetMaxVelocity(double v)
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    m_maxVelocity = v;
}

// --- QuorvInternal ------------------------------------------------------------------
QuorvInternal::QuorvInternal(const AdapterSettings& settings) : m_status(DriverStatusBlock())
{
    // Clock and queue must exist before the first receive thread starts, because HandleScanReply
    // hands both to every module it creates.
    m_clock = std::make_unique<AlarmClock>();
    m_jobs = std::make_unique<JobList>();

    cpu_set_t set;
    CPU_ZERO(&set);
    unsigned processMask = 0, systemMask = 0;
    // The masks cover the first 32 processors and are only logged; a process allowed on processors
    // 0 to 3 shows 0000000F.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int i = 0; i < 32; ++i)
            if (CPU_ISSET(i, &set))
                processMask |= 1u << i;
    long cpus = sysconf(_SC_NPROCESSORS_CONF);
    for (long i = 0; i < cpus && i < 32; ++i)
        systemMask |= 1u << i;
    print_message(0x203, "ProcessAffinity=%08X SystemAffinity=%08X", processMask, systemMask);

    // The list lives outside the loop and is passed to every attempt. The first attempt that fails
    // ends the loop, and its unused NetInterface is destroyed on the way out.
    AdapterList list;
    for (;;) {
        auto nif = std::make_unique<NetInterface>(this);
        if (!nif->OpenNextAdapter(list, settings))
            break;
        nif->SetOpened(true);
        NetInterface* raw = nif.get();
        // The adapter is stored before its thread starts; the raw pointer stays valid because
        // moving the unique_ptr does not move the object.
        m_adapters.push_back(std::move(nif));
        raw->StartReadThread();
    }
    m_jobs->SetStatus(m_status);
    // The constructor does not throw for these failures: it leaves the code in the driver's
    // record, and a negative code there makes ScanNetwork return false at once. Without an adapter
    // the queue is not started.
    if (m_adapters.empty())
        SetError(m_error, DERR_NO_ADAPTER, 0);
    else if (!m_jobs->Start())
        SetError(m_error, DERR_THREAD, 0);
}

QuorvInternal::~QuorvInternal()
{
    print_message(0x203, "QuorvInternal destructor, list.clear()");
    // No frame may be on its way to an adapter that is going away.
    m_jobs->Stop();
    // Nor may a module's time-out look at one (its unread frames) while it
    // goes: each module lets go of its adapter first.
    {
        std::shared_lock<std::shared_mutex> lock(m_mapLock);
        for (auto& [h, m] : m_map) {
            m->StopTimers();
            m->DropLink();
        }
    }
    // All adapters are shut down before the first one is destroyed.
    for (auto& a : m_adapters)
        a->Shutdown();
    m_adapters.clear();
    print_message(0x203, "QuorvInternal destructor ok");
    // The module records go before the queue and the clock they use.
    std::map<uint32_t, ModulePtr> map;
    {
        // The map is swapped out under the lock, so the modules are reset and destroyed without
        // holding it.
        std::unique_lock<std::shared_mutex> lock(m_mapLock);
        map.swap(m_map);
    }
    for (auto& [h, m] : map) {
        // A frame dispatched after the first loop could still reach a module, so the timers are
        // stopped again now that the adapters are gone.
        m->StopTimers();
        m->Reset();
    }
    map.clear();
    m_jobs.reset();
    m_clock.reset();
}

int QuorvInternal::OwnErrorCode()
{
    std::lock_guard<std::mutex> lock(m_error.mutex);
    return m_error.error.code;
}

// The returned pointer shares ownership, so the module stays alive for the caller even if a scan
// erases it from the map meanwhile.
ModulePtr QuorvInternal::LookupModule(uint32_t handle)
{
    std::shared_lock<std::shared_mutex> lock(m_mapLock);
    auto it = m_map.find(handle);
    return it == m_map.end() ? nullptr : it->second;
}

ModulePtr QuorvInternal::FindModule(uint32_t handle, bool lenient)
{
    ModulePtr m = LookupModule(handle);
    if (!m) {
        SetError(m_error, DERR_NOT_FOUND, handle);
        return nullptr;
    }
    // The state is read once and can change right after this check; callers get a module that was
    // usable at this moment, not a lock on its state.
    int st = m->GetModStat();
    if (st == STAT_CONNECTED)
        return m;
    if (lenient && (st == STAT_UPDATE || st == STAT_BROKEN))
        return m;
    SetError(m->error, DERR_WRONG_STATE, handle);
    return nullptr;
}

// The handle need not be in the map, so stepping through the modules still works when the previous
// one has been removed. With handles 5, 9 and 12, where 9 is connected and 12 is free, a call with
// 5 and `after` set returns 12.
uint32_t QuorvInternal::NextFreeModule(uint32_t handle, bool after)
{
    std::shared_lock<std::shared_mutex> lock(m_mapLock);
    auto it = after ? m_map.upper_bound(handle) : m_map.lower_bound(handle);
    for (; it != m_map.end(); ++it) {
        int st = it->second->GetModStat();
        if (st == STAT_FREE || st == STAT_DOWN)
            return it->first;
    }
    return 0;
}

size_t QuorvInternal::ModuleCount()
{
    std::shared_lock<std::shared_mutex> lock(m_mapLock);
    return m_map.size();
}

int QuorvInternal::LostSendBuffers()
{
    std::shared_lock<std::shared_mutex> lock(m_mapLock);
    // ScanNetwork adds a module's losses to this counter and erases the module under the exclusive
    // lock, so under the shared lock each loss is counted exactly once.
    int lost = m_lostByRemoved.load();
    for (const auto& entry : m_map)
        lost += entry.second->LostBuffers();
    return lost;
}

std::vector<uint32_t> QuorvInternal::Handles()
{
    std::shared_lock<std::shared_mutex> lock(m_mapLock);
    std::vector<uint32_t> v;
    for (auto& [h, m] : m_map)
        v.push_back(h);
    return v;
}

bool QuorvInternal::ScanAccepts(const MacAddress6& source)
{
    std::lock_guard<std::mutex> lock(m_scanMutex);
    if (m_broadcastScans > 0)
        return true;
    return std::find(m_scanTargets.begin(), m_scanTargets.end(), source) != m_scanTargets.end();
}

void QuorvInternal::SetScanPassHook(std::function<void(int pass)> hook)
{
    // A scan copies the hook when it starts, so a change made during a scan takes effect with the
    // next one.
    std::lock_guard<std::mutex> lock(m_scanMutex);
    m_scanPassHook = std::move(hook);
}

// Blocks the calling thread for at least one pass of 333 ms once the error check is passed.
// Replies are handled in DispatchFrame meanwhile; this method sees them only as growth of the map
// and as modules in STAT_RESCOM.
bool QuorvInternal::ScanNetwork(const MacAddress6& target, NetInterface* adapter)
{
    StatusAdd(m_status, SW_SCANS);
    // Only negative codes stop a scan; a positive one, such as the not-found error left by
    // FindModule, does not.
    if (OwnErrorCode() < 0)
        return false;
    const bool broadcast = target == kBroadcastMac;
    // A broadcast goes out through every adapter, even if the caller named one.
    const bool allAdapters = broadcast || !adapter;
    std::vector<NetInterface*> use;
    if (allAdapters) {
        for (auto& a : m_adapters)
            use.push_back(a.get());
    } else {
        use.push_back(adapter);
    }
    std::function<void(int)> passHook;
    {
        // The target is entered, and m_scans raised, before the first request goes out; otherwise
        // a quick reply would be refused or not looked at as a scan reply.
        std::lock_guard<std::mutex> lock(m_scanMutex);
        if (broadcast)
            m_broadcastScans++;
        else
            m_scanTargets.push_back(target);
        passHook = m_scanPassHook;
    }
    m_scans++;
    print_message(0x203, "Network scan started");

    size_t previous = 0;
    for (int pass = 0;; ++pass) {
        if (passHook)
            passHook(pass);
        for (NetInterface* a : use) {
            // One user per adapter for the whole scan, not per pass; the release at the end of the
            // method is its counterpart.
            if (pass == 0)
                a->AddUser();
            uint8_t req[kFrameHeaderSize];
            ControllerFrame::BuildScanRequest(req, target, a->GetOwnMac());
            if (a->Send(req, sizeof req) < 0) {
                if (allAdapters)
                    print_message(0x201, "SendBroadcast failed: src=%s ", FormatMac(a->GetOwnMac()).c_str());
                else
                    print_message(0x201, "Send RESCOM failed: src=%s ", FormatMac(a->GetOwnMac()).c_str());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(333));
        size_t count = ModuleCount();
        bool grew = count > previous;
        previous = count;
        if (!broadcast && grew)
            break;
        // A broadcast runs at least three passes and goes on while the last one brought new
        // modules. Counts of 2, 2, 2 end it after about one second; 2, 2, 3 lead to a fourth pass.
        // The limit below allows 31 passes, about 10.3 seconds.
        if (pass >= 2 && !grew)
            break;
        if (pass >= 30) // modules that keep appearing must not hold the scan for ever
            break;
    }

    m_scans--;
    {
        std::lock_guard<std::mutex> lock(m_scanMutex);
        // Scans may overlap, hence a count and a list. Two scans of the same target enter it
        // twice, and each takes out one entry, so the other's replies are still accepted.
        if (broadcast)
            m_broadcastScans--;
        else
            m_scanTargets.erase(std::find(m_scanTargets.begin(), m_scanTargets.end(), target));
    }

    bool result = false;
    std::vector<ModulePtr> removed; // destroyed after the lock is left
    {
        std::unique_lock<std::shared_mutex> lock(m_mapLock);
        const int64_t now = GetTimeUs();
        for (auto it = m_map.begin(); it != m_map.end();) {
            ModuleInfo& m = *it->second;
            int st = m.GetModStat();
            if (st == STAT_FREE || st == STAT_DOWN) {
                int64_t last = m.LastAcceptedTime();
                // Idle modules go when they have never had a frame accepted or the last one is
                // more than 30 seconds old; at exactly 30,000,000 microseconds a module still
                // stays.
                if (last == 0 || now - last >= 30000001) {
                    StatusAdd(m_status, SW_REMOVED);
                    m_lostByRemoved += m.LostBuffers();
                    removed.push_back(it->second);
                    it = m_map.erase(it);
                    continue;
                }
            } else if (st == STAT_RESCOM) {
                MacAddress6 mac = m.GetModuleMac();
                // After a scan over all adapters the module is told that the scan has ended and
                // becomes free, or down if that cannot be sent. A scan through one given adapter
                // leaves it in STAT_RESCOM. Either way the scan counts as answered.
                if (allAdapters) {
                    NetInterface* a = m.GetNetInterface();
                    uint8_t end[kFrameHeaderSize];
                    ControllerFrame::BuildScanEnd(end, mac, a ? a->GetOwnMac() : MacAddress6{});
                    if (!a || a->Send(end, sizeof end) < 0) {
                        print_message(0x201, "Scan ENDCOM failed: dst=%s ", FormatMac(mac).c_str());
                        m.SetModStat(STAT_DOWN);
                    } else {
                        m.SetModStat(STAT_FREE);
                        print_message(0x202, "New Module registered: %s ", FormatMac(mac).c_str());
                    }
                } else {
                    print_message(0x204, "New Module to open: %s ", FormatMac(mac).c_str());
                }
                result = true;
            }
            ++it;
        }
        for (NetInterface* a : use)
            a->ReleaseUser();
    }
    for (auto& m : removed)
        m->StopTimers();
    return result;
}

void QuorvInternal::DispatchFrame(NetInterface* adapter, const uint8_t* frame, size_t caplen)
{
    StatusAdd(m_status, SW_DISPATCHED);
    // The progress word keeps the last step reached: 14 after a complete run, 10 when the header
    // could not be read.
    StatusSet(m_status, SW_RECV_PROGRESS, 10);
    ControllerFrame h;
    if (!h.Read(frame, caplen))
        return;
    ModulePtr m = LookupModule(MacToHandle(h.source));
    StatusSet(m_status, SW_RECV_PROGRESS, 11);
    // The handle holds only four bytes of the address: the whole source
    // address and the adapter must match the module's.
    if (m && (m->GetModuleMac() != h.source || m->GetNetInterface() != adapter))
        m = nullptr;
    if (m_scans > 0) {
        StatusSet(m_status, SW_RECV_PROGRESS, 12);
        HandleScanReply(m, adapter, frame, caplen);
    }
    // HandleScanReply got its own copy of the pointer, so m is still null for a module it has just
    // created, and that first reply is not passed to OnFrame.
    if (m) {
        StatusSet(m_status, SW_RECV_PROGRESS, 13);
        m->OnFrame(frame, caplen);
    }
    StatusSet(m_status, SW_RECV_PROGRESS, 14);
}

void QuorvInternal::HandleScanReply(ModulePtr m, NetInterface* adapter, const uint8_t* frame, size_t caplen)
{
    StatusAdd(m_status, SW_SCANREPLY);
    IdentityData id;
    // While a scan runs, ordinary frames come through here too; those without an identity are left
    // to OnFrame.
    if (!ParseIdentity(frame, caplen, id))
        return;
    ControllerFrame h;
    h.Read(frame, caplen);
    if (!ScanAccepts(h.source)) {
        m_refusedReplies++;
        return;
    }
    if (m) {
        m->NewModule(adapter, frame, caplen);
    } else {
        uint32_t handle = MacToHandle(h.source);
        // Built and given its clock and queue before it enters the map, so no other thread can
        // find it half set up. If the handle turns out to be taken, this object is simply dropped.
        auto fresh = std::make_shared<ModuleInfo>(adapter, frame, caplen);
        fresh->CreateTimers(m_clock.get());
        fresh->SetJobList(m_jobs.get());
        std::unique_lock<std::shared_mutex> lock(m_mapLock);
        auto it = m_map.find(handle);
        if (it == m_map.end()) {
            m_map.emplace(handle, fresh);
            m = fresh;
        } else if (it->second->GetModuleMac() == h.source) {
            m = it->second; // answered twice in one pass
            // The shared pointer keeps the module alive, so the map need not stay locked while its
            // identity is read again. This branch also moves a known module to another adapter,
            // since DispatchFrame passes null when the adapter differs.
            lock.unlock();
            m->NewModule(adapter, frame, caplen);
        } else {
            print_message(0x201, "Scan reply from %s refused: handle %08X is taken", FormatMac(h.source).c_str(),
                          handle);
            return;
        }
    }
    // This state is the mark ScanNetwork looks for after its last pass.
    m->SetModStat(STAT_RESCOM);
    if (m_openMode != 1)
        m->SendNow(ControllerCommand::Nop());
}
