/*
 * Keeps a short list of module aliases by MAC address and carries it to and from the parameter
 * file. The order of the list is its ranking: MarkSeen brings an entry to the front, and SetName
 * drops the last one when the list is full. Read files its entries through SetName, so aliases
 * from the file are made unique too.
 */
#include "io/namecache.h"

#include <algorithm>
#include <wx/wxcrt.h>

#include "config/parafile.h"

std::list<NameCacheEntry>::iterator NameCache::FindIt(const std::array<uint8_t, 6>& bytes)
{
    return std::find_if(m_entries.begin(), m_entries.end(),
                        [&](const NameCacheEntry& e) { return e.address == bytes; });
}

const NameCacheEntry* NameCache::Find(const MacAddress& address) const
{
    for (const NameCacheEntry& e : m_entries)
        if (e.address == address.Bytes())
            return &e;
    return nullptr;
}

wxString NameCache::GetName(const MacAddress& address) const
{
    const NameCacheEntry* e = Find(address);
    return e ? e->alias : wxString();
}

bool NameCache::AliasTaken(const wxString& alias) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const NameCacheEntry& e) { return e.alias == alias; });
}

void NameCache::SetName(const MacAddress& address, const wxString& aliasIn)
{
    // The address's old entry goes first, so that its own alias does not count as taken and a
    // renaming does not push out another entry.
    auto old = FindIt(address.Bytes());
    if (old != m_entries.end())
        m_entries.erase(old);
    if (int(m_entries.size()) >= m_capacity)
        m_entries.pop_back();

    wxString alias = aliasIn;
    // Counts the trailing number up until the alias is free: "Mill" becomes "Mill1", and "Mill9"
    // becomes "Mill10". Without digits the number starts from 0.
    while (AliasTaken(alias)) {
        size_t digits = alias.length();
        while (digits > 0 && wxIsdigit(alias[digits - 1]))
            --digits;
        unsigned long number = 0;
        wxString tail = alias.Mid(digits);
        if (!tail.empty())
            tail.ToULong(&number);
        alias = alias.Left(digits) + wxString::Format("%lu", number + 1);
    }

    NameCacheEntry entry;
    entry.address = address.Bytes();
    entry.alias = alias;
    // While Read runs at a start nothing is seen yet, so entries are appended and keep the order
    // of the file.
    auto pos = std::find_if(m_entries.begin(), m_entries.end(), [](const NameCacheEntry& e) { return e.seen; });
    m_entries.insert(pos, entry);
}

void NameCache::MarkSeen(const MacAddress& address)
{
    auto it = FindIt(address.Bytes());
    if (it == m_entries.end())
        return;
    it->seen = true;
    // Splicing moves the node itself, so the entry is neither copied nor lost.
    m_entries.splice(m_entries.begin(), m_entries, it);
}

void NameCache::Read(ParaFile& file)
{
    for (int i = 0; i < m_capacity; ++i) {
        wxString name, mac;
        // A gap in the numbering is skipped and does not end the reading.
        if (!file.ReadIndexedString("ModuleCacheName", i, &name) || !file.ReadIndexedString("ModuleCacheMAC", i, &mac))
            continue;
        MacAddress address;
        address.FromString(mac);
        if (address.IsValid())
            SetName(address, name);
    }
}

void NameCache::Write(ParaFile& file) const
{
    int i = 0;
    for (const NameCacheEntry& e : m_entries) {
        file.WriteIndexedString("ModuleCacheName", i, e.alias);
        file.WriteIndexedString("ModuleCacheMAC", i, MacAddress(e.address.data()).ToString());
        ++i;
    }
}
