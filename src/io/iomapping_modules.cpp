// The module list of the I/O mapping: reading, opening and closing.
#include "io/iomapping.h"

#include "config/logging.h"
#include "driver/src/controllerport.h"
#include "driver/src/quorvdriver.h"
#include "machine/generalparams.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Index 0 is the main module; an empty list gives null. The list keeps ownership, and the lock
// ends with this call, so the pointer holds only until AddModule replaces the object or
// ClearModules drops it.
IoModule* IoMapping::GetMainModule() const
{
    auto l = Lock();
    return m_modules.empty() ? nullptr : m_modules.front().get();
}

IoModule* IoMapping::GetModule(int index) const
{
    auto l = Lock();
    return index >= 0 && index < int(m_modules.size()) ? m_modules[index].get() : nullptr;
}

// Finds the entry by its pointer. Null means either the last entry or one that is not in the list,
// so a walk that holds an already replaced object ends there.
IoModule* IoMapping::GetNextModule(const IoModule* entry) const
{
    auto l = Lock();
    for (size_t i = 0; i < m_modules.size(); ++i)
        if (m_modules[i].get() == entry)
            return i + 1 < m_modules.size() ? m_modules[i + 1].get() : nullptr;
    return nullptr;
}

int IoMapping::GetModuleCount() const
{
    auto l = Lock();
    return int(m_modules.size());
}

void IoMapping::SetControllerPort(ControllerPort* port) { m_port.store(port); }

// Setting a null port brings back the driver's port. The port is looked up at each use, and
// CloseModules sends its closes to whichever is set at that moment, so change it only while no
// module is open.
ControllerPort& IoMapping::GetControllerPort() const
{
    ControllerPort* port = m_port.load();
    return port ? *port : GetDriverPort();
}

// Zero stands for both an empty list and a main module that is not open.
uint32_t IoMapping::GetMainHandle() const
{
    auto l = Lock();
    return m_modules.empty() ? 0 : m_modules.front()->handle;
}

int IoMapping::FindModuleIndex(const MacAddress& mac) const
{
    auto l = Lock();
    for (size_t i = 0; i < m_modules.size(); ++i)
        if (m_modules[i]->address == mac)
            return int(i);
    return -1;
}

// Takes ownership of the entry. An address already in the list is replaced in its place, so the
// index, and with it the order of the pin numbering, stays. FindModuleIndex locks again while the
// lock is held here, so the lock has to be recursive.
void IoMapping::AddModule(IoModule* entry)
{
    if (!entry)
        return;
    auto l = Lock();
    std::unique_ptr<IoModule> owned(entry);
    int index = FindModuleIndex(entry->address);
    if (index >= 0) {
        // The old object is destroyed here, and pointers to it end with it. If it is an
        // IoModuleBase with a handle that is not zero, its destructor closes that handle.
        m_modules[index] = std::move(owned);
    } else {
        m_modules.push_back(std::move(owned));
        index = int(m_modules.size()) - 1;
    }
    // The text counts from one: index 0 gives "#1".
    entry->numberText = wxString::Format("#%d", index + 1);
}

// The entries stay in the list with a zero handle, so CheckModulesOpen can open them again by
// their address.
void IoMapping::CloseModules()
{
    auto l = Lock();
    for (auto& entry : m_modules) {
        if (!entry->IsOpen())
            continue;
        LogMessage(19, "Closing module %s", (const char*)entry->identText.utf8_str());
        GetControllerPort().CloseModule(entry->handle);
        // A zero handle marks the module as closed and keeps the destructor from closing it a
        // second time.
        entry->handle = 0;
        if (auto* m = dynamic_cast<IoModuleBase*>(entry.get()))
            m->SetOutputWord(0);
    }
}

// The order matters: modules are closed while their objects still exist, and the signals, which
// point to the module objects, go before the objects do.
void IoMapping::ClearModules()
{
    auto l = Lock();
    CloseModules();
    ClearSignals();
    m_modules.clear();
    m_nextFreePin = 0;
}

// --- module texts -------------------------------------------------------------------

namespace {

wxString FieldText(const char* field, size_t size)
{
    // A field filled to its last byte has no closing zero, so the length is limited to the field
    // size.
    return wxString::FromUTF8(field, strnlen(field, size));
}

wxString ProductText(const ModuleDescription& d) { return FieldText(d.product, sizeof d.product); }

// The text after the last "V" of a version text ("Sw V1.35" gives "1.35").
std::string VersionOf(const char* field, size_t size)
{
    // The result is compared as a string, character by character: "1.35" sorts before "1.40". That
    // follows the numeric order only while the digit counts agree, so minimums are written with
    // two digits after the point.
    std::string text(field, strnlen(field, size));
    size_t v = text.rfind('V');
    return v == std::string::npos ? text : text.substr(v + 1);
}

MacAddress MacOf(const ModuleDescription& d)
{
    return MacAddress(d.mac);
}

// Closing the modules at program end, before the driver goes: the driver is
// built after the I/O mapping, so a handler registered after the driver's
// construction runs before its destructor.
void CloseModulesAtExit()
{
    GetIoMapping().CloseModules();
}

// The port of the module list; with the driver's port, the modules are
// closed at program end.
ControllerPort& ModulePort(const IoMapping& mapping)
{
    ControllerPort& port = mapping.GetControllerPort();
    if (&port == &GetDriverPort()) {
        // The static initializer runs once, on the first call that meets the driver's port. The
        // two getters are called only to have both objects built before the handler is registered.
        static bool registered = [] {
            GetIoMapping();
            GetQuorvDriver();
            std::atexit(CloseModulesAtExit);
            return true;
        }();
        (void)registered;
    }
    return port;
}

} // namespace

wxString FormatModuleId(const ModuleDescription& d)
{
    // Only the last four address bytes go into the text: 1, 2, 3 and 255 give "#010203FF".
    return wxString::Format("%s #%02X%02X%02X%02X", ProductText(d), d.mac[2], d.mac[3], d.mac[4], d.mac[5]);
}

wxString ProductFamilyName(const ModuleDescription& d)
{
    return ProductText(d).BeforeFirst(' ');
}

wxString IoMapping::GetModuleName(const ModuleDescription& d) const
{
    auto l = Lock();
    return m_names.GetName(MacOf(d));
}

void IoMapping::SetModuleName(const ModuleDescription& d, const wxString& alias)
{
    auto l = Lock();
    // An empty alias is ignored, so an existing name cannot be removed through this call.
    if (!alias.empty())
        m_names.SetName(MacOf(d), alias);
}

wxString IoMapping::GetModuleText(const ModuleDescription& d) const
{
    const wxString alias = GetModuleName(d);
    if (alias.empty())
        return FormatModuleId(d);
    return wxString::Format("%s %s", ProductFamilyName(d), alias);
}

// --- classification -------------------------------------------------------------------

int IoModule::ClassifyProduct(const ModuleDescription& d, wxString* minimum)
{
    // Classification works on the description alone: hardware version first, then the exact
    // product text, then the firmware against that product's minimum.
    const std::string hw = VersionOf(d.hardware, sizeof d.hardware);
    const std::string fw = VersionOf(d.software, sizeof d.software);
    std::string base = "1.35";
    // Reports the minimum that applies and turns a known product with older firmware into
    // PRODUCT_OLD_FIRMWARE. With a minimum of "1.35", firmware 1.34 is old and 1.35 gets its code.
    auto result = [&](const std::string& min, int code) {
        if (minimum)
            *minimum = min;
        return fw < min ? int(PRODUCT_OLD_FIRMWARE) : code;
    };
    // Hardware from 1.10 on raises the base to 1.40. This comes before the product text is looked
    // at, so firmware 1.35 on such hardware counts as old even when the product is one the list
    // below does not have.
    if (hw >= "1.10") {
        base = "1.40";
        if (fw < base)
            return result(base, PRODUCT_CNCVANTU); // below 1.40 at once
    }
    const wxString product = ProductText(d);
    const int machineType = GetGeneralParams().MachineType;
    // Set before the comparisons so that the caller gets a minimum for an unknown product too;
    // result() overwrites it where a product has its own.
    if (minimum)
        *minimum = base;
    if (product == "MicroVantu Vostrem-Electronics")
        return PRODUCT_UNKNOWN;
    if (product == "CncVantu Pelmark CNC-Technik" || product == "CncVantu Morlane"
        || product == "CncVantu Vostrem-Electronics" || product == "CncVantu+THC Vostrem-Electronics"
        || product == "CncVantu+THC Morlane")
        return result(IsEngraverMachine(machineType) ? "1.34" : "1.35", PRODUCT_CNCVANTU);
    if (product == "NetKarvo Vostrem-Electronics" || product == "NetKarvo Morlane")
        return result(base, PRODUCT_NETKARVO);
    if (product == "NetKarvo2 Vostrem-Electronics")
        return result(base, PRODUCT_NETKARVO2);
    // Machine type 3 is content with firmware 1.34, where other types need the base version.
    if (product == "NetKarvo2 Morlane")
        return result(machineType == 3 ? "1.34" : base, PRODUCT_NETKARVO2);
    if (product == "Ostrelix Vostrem-Electronics")
        return result(base, PRODUCT_OSTRELIX);
    if (product == "NetZilmo3 Vostrem-Electronics" || product == "NetZilmo3 Morlane")
        return result("1.34", PRODUCT_ZILMO3);
    if (product == "NetZilmo4 Vostrem-Electronics" || product == "NetZilmo4 Morlane")
        return result("1.34", PRODUCT_ZILMO4);
    if (product == "NetFerrix1 Vostrem-Electronics" || product == "NetFerrix1 Morlane")
        return result("1.34", PRODUCT_FERRIX);
    return PRODUCT_UNKNOWN;
}

int IoModule::CheckFirmware(const ModuleDescription& d)
{
    return ClassifyProduct(d, nullptr);
}

bool IoModule::IsProductCodeGroup(const ModuleDescription& d)
{
    // Old firmware falls to the default, so a module of one of these products gives false until
    // its firmware reaches the minimum.
    switch (CheckFirmware(d)) {
    case PRODUCT_CNCVANTU:
    case PRODUCT_NETKARVO:
    case PRODUCT_OSTRELIX:
    case PRODUCT_NETKARVO2:
    case PRODUCT_MICROVANTU:
        return true;
    default:
        return false;
    }
}

bool IsNetKarvo2V142(const ModuleDescription& d)
{
    return IoModule::CheckFirmware(d) == PRODUCT_NETKARVO2 && VersionOf(d.software, sizeof d.software) >= "1.42";
}

bool IoModule::GetDescription(ModuleDescription& d) const
{
    // A closed module is looked up by its address but not opened, and the handle found is not
    // stored. The result is false when the search finds nothing or the information cannot be read.
    ControllerPort& port = ModulePort(GetIoMapping());
    uint32_t h = handle;
    if (h == 0)
        h = port.SearchModule(address.Bytes());
    return h != 0 && port.GetModuleInfo(h, &d);
}

int IoModule::GetProductCode() const
{
    ModuleDescription d;
    return GetDescription(d) ? CheckFirmware(d) : 0;
}

namespace {

// The module object of a product code, none for codes without a class.
IoModuleBase* MakeModule(int code)
{
    // The caller owns the new object. Two codes can share a class, and the two Zilmo codes differ
    // only in the kind passed.
    switch (code) {
    case PRODUCT_CNCVANTU: return new CncVantuModule;
    case PRODUCT_NETKARVO:
    case PRODUCT_OSTRELIX: return new NetKarvoModule;
    case PRODUCT_ZILMO3: return new ZilmoModule(0);
    case PRODUCT_ZILMO4: return new ZilmoModule(1);
    case PRODUCT_NETKARVO2: return new NetKarvo2Module;
    case PRODUCT_MICROVANTU: return new MicroVantuModule;
    case PRODUCT_FERRIX: return new FerrixModule;
    default: return nullptr;
    }
}

bool IsOfClass(const IoModule* entry, int code)
{
    // Has to agree with MakeModule. If an object built for a code failed this test, each reopening
    // would replace it and clear the signals again.
    switch (code) {
    case PRODUCT_CNCVANTU: return dynamic_cast<const CncVantuModule*>(entry) != nullptr;
    case PRODUCT_NETKARVO:
    case PRODUCT_OSTRELIX: return dynamic_cast<const NetKarvoModule*>(entry) != nullptr;
    case PRODUCT_ZILMO3:
    case PRODUCT_ZILMO4: {
        auto* z = dynamic_cast<const ZilmoModule*>(entry);
        return z && z->GetKind() == (code == PRODUCT_ZILMO3 ? 0 : 1);
    }
    case PRODUCT_NETKARVO2: return dynamic_cast<const NetKarvo2Module*>(entry) != nullptr;
    case PRODUCT_MICROVANTU: return dynamic_cast<const MicroVantuModule*>(entry) != nullptr;
    case PRODUCT_FERRIX: return dynamic_cast<const FerrixModule*>(entry) != nullptr;
    default: return false;
    }
}

// Pin count of the class a product text stands for, whatever its firmware.
int ProductPinCount(const ModuleDescription& d)
{
    // Works on a copy with made-up versions: software 9.99 passes each minimum, and hardware 1.00
    // stays below the 1.10 branch. That way old firmware cannot hide which product it is. The
    // temporary object only answers for its pin count.
    ModuleDescription current = d;
    std::snprintf(current.software, sizeof current.software, "Sw V9.99");
    std::snprintf(current.hardware, sizeof current.hardware, "Hw V1.00");
    std::unique_ptr<IoModuleBase> m(MakeModule(IoModule::CheckFirmware(current)));
    return m ? m->GetPinCount() : 0;
}

} // namespace

// --- opening ---------------------------------------------------------------------------

wxString IoMapping::TakeUnknownAnswer()
{
    auto l = Lock();
    wxString answer;
    // The swap empties the member, so the text is handed out once per CheckModulesOpen.
    answer.swap(m_unknownAnswer);
    return answer;
}

// Opens each closed module, replaces its object if the class does not fit the product found, and
// numbers the pins across the list. Returns 0 if a module failed to open or is of no usable kind,
// 1 if one has old firmware, otherwise the product code of the first module, which is 0 for an
// empty list.
int IoMapping::CheckModulesOpen()
{
    auto l = Lock();
    m_nextFreePin = 0;
    m_unknownAnswer.clear();
    bool anyFailed = false, anyOld = false, changed = false, numberingKnown = true;
    int mainCode = 0;
    // The list keeps its length during the loop, because AddModule finds the address already there
    // and replaces in place.
    for (size_t i = 0; i < m_modules.size(); ++i) {
        IoModule* entry = m_modules[i].get();
        if (entry->IsOpen()) {
            const int code = entry->GetProductCode();
            if (i == 0)
                mainCode = code;
            if (code == PRODUCT_OLD_FIRMWARE)
                anyOld = true;
            LogMessage(19, "Module %08X already open", entry->handle);
            m_names.MarkSeen(entry->address);
        } else {
            ControllerPort& port = ModulePort(*this); // first needed here: an empty list opens nothing
            const uint32_t h = port.SearchModule(entry->address.Bytes());
            if (h != 0 && port.OpenModule(h, 0)) {
                ModuleDescription d;
                const bool described = port.GetModuleInfo(h, &d);
                const int code = described ? IoModule::CheckFirmware(d) : 0;
                if (i == 0)
                    mainCode = code;
                IoModule* keep = nullptr;
                // Old firmware leaves the module open with the object it has. The pin count comes
                // from the product text, so that the numbering below can hold its pins free even
                // if that object has no pins of its own.
                if (code == PRODUCT_OLD_FIRMWARE) {
                    anyOld = true;
                    keep = entry;
                    entry->knownPinCount = ProductPinCount(d);
                } else if (code >= PRODUCT_CNCVANTU && code <= PRODUCT_FERRIX && IsOfClass(entry, code)) {
                    keep = entry;
                } else if (IoModuleBase* fresh = code >= PRODUCT_CNCVANTU ? MakeModule(code) : nullptr) {
                    keep = fresh;
                } else {
                    // No entry will carry this handle, so it is closed here, or nothing would
                    // close it later.
                    port.CloseModule(h);
                    anyFailed = true;
                    // It answered, as a kind the program does not know.
                    if (described && i == 0)
                        m_unknownAnswer = wxString::Format("\"%s\" %s %s", wxString::FromUTF8(d.product),
                                                           wxString::FromUTF8(d.hardware),
                                                           wxString::FromUTF8(d.software));
                }
                if (keep) {
                    keep->handle = h;
                    // The address must be copied before AddModule, which uses it to find the place
                    // to replace.
                    keep->address = entry->address;
                    keep->identText = FormatModuleId(d);
                    keep->displayText = GetModuleText(d);
                    m_names.MarkSeen(entry->address);
                    if (keep != entry) {
                        // The signals refer to the module objects: let them go
                        // before an object is replaced.
                        if (!changed)
                            ClearSignals();
                        entry->handle = 0; // the module now belongs to the new object
                        // This destroys the old object. Had its handle not been zeroed, the
                        // destructor could close the module just opened. From here on entry is
                        // dangling until it is read from the list again.
                        AddModule(keep);
                        changed = true;
                    }
                    LogMessage(19, "Opened module %s ok, alias %s", (const char*)keep->identText.utf8_str(),
                               (const char*)keep->displayText.utf8_str());
                }
            } else {
                anyFailed = true;
                LogMessage(19, "Opening module %08X failed", h);
            }
        }

        // Every module keeps its place in the pin numbering, opened or not,
        // so that a mapped pin never lands on another module.
        entry = m_modules[i].get();
        // Numbers run on from module to module: with counts of 40, 50 and 40 the first pins are 0,
        // 40 and 90.
        if (auto* m = dynamic_cast<IoModuleBase*>(entry)) {
            if (numberingKnown) {
                m->SetFirstPin(m_nextFreePin);
                m_nextFreePin += m->GetPinCount();
                m->knownPinCount = m->GetPinCount();
            } else {
                m->ClearPinNumbers();
            }
        } else if (numberingKnown && entry->knownPinCount > 0) {
            m_nextFreePin += entry->knownPinCount; // held free for the module
        } else if (numberingKnown) {
            // One unknown count makes each later start uncertain, so the flag stays down for the
            // rest of the list and those modules get no pin numbers.
            numberingKnown = false;
            LogMessage(LOG_INOUT | 1, "Module %s #%d: pin count unknown, no pins for the modules after it",
                       (const char*)entry->address.ToString().utf8_str(), int(i + 1));
        }
    }
    // A failure outweighs old firmware, and both outweigh the product code: one failed and one old
    // module give 0.
    const int result = anyFailed ? 0 : anyOld ? 1 : mainCode;
    LogMessage(19, "CheckModulesOpen result=%d changed=%d", result, changed ? 1 : 0);
    if (changed)
        ClearSignals();
    return result;
}
