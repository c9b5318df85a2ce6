// Aliases that the operator gave to controller modules, by MAC address.
#pragma once
#include <array>
#include <cstdint>
#include <list>
#include <wx/string.h>

#include "io/iopins.h"

class ParaFile;

struct NameCacheEntry {
    std::array<uint8_t, 6> address{};
    wxString alias;
    bool seen = false; // the module was opened during this run
};

// At most 20 aliases, the most recently used first.
class NameCache {
public:
    NameCache() = default;
    virtual ~NameCache() = default;

    wxString GetName(const MacAddress& address) const;
    // Stores an alias, made unique by a numeric suffix, in front of the
    // first entry seen in this run (at the end when none was seen).
    void SetName(const MacAddress& address, const wxString& alias);
    // Moves the address's entry to the front and marks it seen.
    void MarkSeen(const MacAddress& address);
    void Read(ParaFile& file);
    void Write(ParaFile& file) const;
    const NameCacheEntry* Find(const MacAddress& address) const;

    const std::list<NameCacheEntry>& Entries() const { return m_entries; }

private:
    std::list<NameCacheEntry>::iterator FindIt(const std::array<uint8_t, 6>& bytes);
    bool AliasTaken(const wxString& alias) const;

    int32_t m_capacity = 20;
    std::list<NameCacheEntry> m_entries;
};
