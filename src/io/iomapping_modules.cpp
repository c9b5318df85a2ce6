// The module list of the I/O mapping: reading, opening and closing.
#include "io/iomapping.h"

#include "config/logging.h"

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

void IoMapping::AddModule(IoModule* entry)
{
    if (!entry)
        return;
    auto l = Lock();
    std::unique_ptr<IoModule> owned(entry);
    int index = FindModuleIndex(entry->address);
    if (index >= 0) {
        m_modules[index] = std::move(owned);
    } else {
        m_modules.push_back(std::move(owned));
        index = int(m_modules.size()) - 1;
    }
    entry->numberText = wxString::Format("#%d", index + 1);
}

void IoMapping::CloseModules()
{
    auto l = Lock();
    for (auto& entry : m_modules) {
        if (!entry->IsOpen())
            continue;
        LogMessage(19, "Closing module %s", (const char*)entry->identText.utf8_str());
        CloseDriverModule(entry->handle);
        entry->handle = 0;
        if (auto* m = dynamic_cast<IoModuleBase*>(entry.get()))
            m->SetOutputWord(0);
    }
}

void IoMapping::ClearModules()
{
    auto l = Lock();
    CloseModules();
    ClearSignals();
    m_modules.clear();
    m_nextFreePin = 0;
}
