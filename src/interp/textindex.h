// Page index of dense entry numbers: 0, 1, 2, ... map to pointers through a
// tree of fixed pages of 100 slots.  Entries are only appended, read by
// number or cleared all at once; nothing is ever moved when the index grows,
// so a reader on another thread may read entries below the count while one
// writer appends.  Runs of the empty entry (EmptyEntry) that fill whole
// leaves share one static leaf: a long run costs one slot per 100 entries.
// A leaf whose entries all point into one text (a run, see BeginRun) keeps
// them as 32-bit offsets from that text: 4 bytes an entry instead of 8.
#pragma once
#include <atomic>
#include <cstdint>

// What every page begins with: inner pages (IndexPage of level 1 or more)
// and leaves of either form (IndexPage of level 0 with pointers, NarrowLeaf
// with offsets).
struct IndexNode {
    IndexNode(int32_t level, int32_t keyDist, int32_t firstKey, const char* base = nullptr)
        : level(level), keyDist(keyDist), firstKey(firstKey), base(base)
    {
    }

    int32_t level;          // 0: leaf (slots hold entries); n > 0: slots hold pages of level n - 1
    int32_t keyDist;        // entry numbers per slot: 100 ^ level
    int32_t firstKey;       // entry number that slot 0 begins with
    int32_t childCount = 0; // pages created so far (levels above 0)
    const char* base;       // a NarrowLeaf: its entries are offsets from here; null for an IndexPage
};

class IndexPage : public IndexNode {
public:
    static constexpr int kSlots = 100;

    IndexPage(int32_t level, int32_t keyDist, int32_t firstKey);
    ~IndexPage();
    IndexPage(const IndexPage&) = delete;
    IndexPage& operator=(const IndexPage&) = delete;

    // Links `node` (a leaf of entries n..n+99, n a multiple of 100) below
    // this page of level 1 or more, creating the pages on the way.
    void SetLeaf(int32_t n, IndexNode* node);
    // The leaf whose every slot holds TextIndex::EmptyEntry(); never freed.
    static IndexPage* SharedEmptyLeaf();
    // The page of `level` that covers entry n, creating the inner pages on
    // the way (and the leaf of pointers when `level` is 0 and it is missing).
    IndexNode* PageOf(int32_t n, int32_t level);
    // Deletes a page of either form.
    static void Delete(IndexNode* node);

    void* slot[kSlots]; // entries (leaf) or IndexNode pointers (levels above 0)
};

// A leaf of entries that point into one text: each entry is its offset from
// `base`, or kNullOffset / kEmptyOffset.
struct NarrowLeaf : IndexNode {
    static constexpr uint32_t kNullOffset = 0xFFFFFFFFu;
    static constexpr uint32_t kEmptyOffset = 0xFFFFFFFEu;

    NarrowLeaf(int32_t firstKey, const char* base) : IndexNode(0, 1, firstKey, base) {}

    uint32_t offset[IndexPage::kSlots];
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
    // The next `count` entries are null, EmptyEntry() or point into the text
    // at `text` (less than 4 GiB - 2 past it): the leaves they fill alone
    // keep offsets.  Until EndRun; exactly `count` entries must follow.
    void BeginRun(const char* text, uint32_t count);
    void EndRun();
    // The entry numbered n, or null when n < 0 or n >= GetCount().
    void* GetEntry(int32_t n) const
    {
        uint32_t c = m_count.load(std::memory_order_acquire);
        if (n < 0 || static_cast<uint32_t>(n) >= c)
            return nullptr;
        // Leaves begin at multiples of 100 (the shared one at any).
        return LeafEntry(FindLeaf(n), n % IndexPage::kSlots);
    }
    uint32_t GetCount() const { return m_count.load(std::memory_order_acquire); }
    // The leaf that holds entry n (n below the count), for callers that
    // step through neighbouring entries: entry n is LeafEntry(leaf, n % 100)
    // (its firstKey does not count: the shared empty leaf stands anywhere).
    const IndexNode* FindLeaf(int32_t n) const
    {
        const IndexNode* page = m_root.load(std::memory_order_acquire);
        while (page->level > 0)
            page = static_cast<const IndexNode*>(
                static_cast<const IndexPage*>(page)->slot[(n - page->firstKey) / page->keyDist]);
        return page;
    }
    // Slot i of a leaf.
    static void* LeafEntry(const IndexNode* leaf, int i)
    {
        if (!leaf->base)
            return static_cast<const IndexPage*>(leaf)->slot[i];
        const uint32_t o = static_cast<const NarrowLeaf*>(leaf)->offset[i];
        if (o >= NarrowLeaf::kEmptyOffset)
            return o == NarrowLeaf::kEmptyOffset ? EmptyEntry() : nullptr;
        return const_cast<char*>(leaf->base + o);
    }
    // Bytes of the pages the index allocated (the shared empty leaf not
    // counted).
    std::size_t Bytes() const;

    // For tests: the current root page.
    const IndexPage* GetRoot() const { return m_root.load(std::memory_order_acquire); }

private:
    std::atomic<uint32_t> m_count;
    std::atomic<IndexPage*> m_root;
    // the run of BeginRun: its text and the entry number it ends before
    const char* m_runText = nullptr;
    uint32_t m_runEnd = 0;
};
