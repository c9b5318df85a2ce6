// Page index of dense entry numbers: 0, 1, 2, ... map to pointers through a
// tree of fixed pages of 100 slots.  Entries are only appended, read by
// number or cleared all at once; nothing is ever moved when the index grows,
// so a reader on another thread may read entries below the count while one
// writer appends.  Runs of the empty entry (EmptyEntry) that fill whole
// leaves share one static leaf: a long run costs one slot per 100 entries.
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
    // Links `leaf` as the leaf of entries n..n+99 (n a multiple of 100,
    // below this page of level 1 or more), creating the pages on the way.
    void SetLeaf(int32_t n, IndexPage* leaf);
    // The leaf whose every slot holds TextIndex::EmptyEntry(); never freed.
    static IndexPage* SharedEmptyLeaf();
    // The page of `level` that covers entry n, creating the pages on the way.
    IndexPage* PageOf(int32_t n, int32_t level);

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
    // The value of an empty entry (a line without text: an empty string).
    static void* EmptyEntry();
    // Appends `count` empty entries.
    void AddEmptyEntries(uint32_t count);
    // The entry numbered n, or null when n < 0 or n >= GetCount().
    void* GetEntry(int32_t n) const
    {
        uint32_t c = m_count.load(std::memory_order_acquire);
        if (n < 0 || static_cast<uint32_t>(n) >= c)
            return nullptr;
        const IndexPage* page = m_root.load(std::memory_order_acquire);
        while (page->level > 0)
            page = static_cast<const IndexPage*>(page->slot[(n - page->firstKey) / page->keyDist]);
        // Leaves begin at multiples of 100 (the shared one at any).
        return page->slot[n % IndexPage::kSlots];
    }
    uint32_t GetCount() const { return m_count.load(std::memory_order_acquire); }
    // The leaf page that holds entry n (n below the count), for callers that
    // step through neighbouring entries: entry n is its slot n % 100 (its
    // firstKey does not count: the shared empty leaf stands anywhere).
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
