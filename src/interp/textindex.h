// Page index of dense entry numbers: 0, 1, 2, ... map to pointers through a
// tree of fixed pages of 100 slots.  Entries are only appended, read by
// number or cleared all at once; nothing is ever moved when the index grows,
// so a reader on another thread may read entries below the count while one
// writer appends.
#pragma once
#include <atomic>
#include <cstdint>

class IndexPage {
public:
    static constexpr int kSlots = 100;

    IndexPage(int32_t level, int32_t keyDist, int32_t firstKey);
    ~IndexPage();
    IndexPage(const IndexPage&) = delete;
    IndexPage& operator=(const IndexPage&) = delete;

    // Stores p as entry n below this page, creating the pages on the way.
    void SetEntry(int32_t n, void* p);

    int32_t level;      // 0: leaf (slots hold entries); n > 0: slots hold pages of level n - 1
    int32_t keyDist;    // entry numbers per slot: 100 ^ level
    int32_t firstKey;   // entry number that slot 0 begins with
    int32_t childCount; // pages created so far (levels above 0)
    void* slot[kSlots];
};

class TextIndex {
public:
    TextIndex();
    virtual ~TextIndex();
    TextIndex(const TextIndex&) = delete;
    TextIndex& operator=(const TextIndex&) = delete;

    // Deletes the page tree and starts again with an empty leaf.  Must not
    // run while another thread reads.
    void Clear();
    // Appends p under the number GetCount(); null is stored like any pointer.
    void AddEntry(void* p);
    // The entry numbered n, or null when n < 0 or n >= GetCount().
    void* GetEntry(int32_t n) const
    {
        uint32_t c = m_count.load(std::memory_order_acquire);
        if (n < 0 || static_cast<uint32_t>(n) >= c)
            return nullptr;
        const IndexPage* page = m_root.load(std::memory_order_acquire);
        while (page->level > 0)
            page = static_cast<const IndexPage*>(page->slot[(n - page->firstKey) / page->keyDist]);
        return page->slot[n - page->firstKey];
    }
    uint32_t GetCount() const { return m_count.load(std::memory_order_acquire); }
    // The leaf page that holds entry n (n below the count), for callers that
    // step through neighbouring entries.
    const IndexPage* FindLeaf(int32_t n) const
    {
        const IndexPage* page = m_root.load(std::memory_order_acquire);
        while (page->level > 0)
            page = static_cast<const IndexPage*>(page->slot[(n - page->firstKey) / page->keyDist]);
        return page;
    }

    // For tests: the current root page.
    const IndexPage* GetRoot() const { return m_root.load(std::memory_order_acquire); }

private:
    std::atomic<uint32_t> m_count;
    std::atomic<IndexPage*> m_root;
};
