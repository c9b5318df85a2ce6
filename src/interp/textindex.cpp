/*
 * Grows, fills and frees the page tree behind an append-only list of entries. An append takes the
 * count as its entry number, puts a new root on top when the tree is full, finds or links the
 * leaf, writes the slot and stores the new count last. That last store uses release order, so a
 * reader that loads the count sees the pages and entries below it. Whole leaves of empty entries
 * share one static page, and whole leaves inside a run store offsets, so every walk must tell the
 * leaf forms apart. Only one thread may append.
 */
#include "interp/textindex.h"

#include <cstddef>
#include <wx/debug.h>

IndexPage::IndexPage(int32_t lvl, int32_t dist, int32_t first) : IndexNode(lvl, dist, first)
{
    for (void*& s : slot)
        s = nullptr;
}

IndexPage::~IndexPage()
{
    // Only inner pages own what their slots point to; the entries of a leaf belong to the caller.
    if (level > 0) {
        for (int32_t i = 0; i < childCount && i < kSlots; ++i) {
            // The shared leaf can stand in many slots and in several trees, so deleting it here
            // would break the others.
            if (slot[i] != SharedEmptyLeaf())
                Delete(static_cast<IndexNode*>(slot[i]));
            slot[i] = nullptr;
        }
    }
    childCount = 0;
    keyDist = 0;
}

// IndexNode has no virtual destructor, so the page must be cast to its real type first; a set base
// marks a NarrowLeaf. Null takes the second branch, where delete does nothing.
void IndexPage::Delete(IndexNode* node)
{
    if (node && node->base)
        delete static_cast<NarrowLeaf*>(node);
    else
        delete static_cast<IndexPage*>(node);
}

// Each step divides the distance from the page's first key by its keyDist. Entry 12345 under a
// level 2 root (keyDist 10000) takes slot 1, then (12345 - 10000) / 100 = slot 23, which is the
// leaf of 12300 to 12399.
IndexNode* IndexPage::PageOf(int32_t n, int32_t wanted)
{
    IndexNode* page = this;
    while (page->level > wanted) {
        auto* inner = static_cast<IndexPage*>(page);
        int32_t s = (n - inner->firstKey) / inner->keyDist;
        if (!inner->slot[s]) {
            // Pages come into being with the first entry they cover, and the
            // slots fill in order, so the new child is always the next one.
            inner->slot[s] = static_cast<IndexNode*>(new IndexPage(inner->level - 1, inner->keyDist / kSlots, n));
            ++inner->childCount;
        }
        page = static_cast<IndexNode*>(inner->slot[s]);
    }
    return page;
}

void IndexPage::SetLeaf(int32_t n, IndexNode* node)
{
    auto* page = static_cast<IndexPage*>(PageOf(n, 1));
    page->slot[(n - page->firstKey) / page->keyDist] = node;
    // The destructor and PageBytes visit childCount slots only, so an uncounted leaf would leak.
    ++page->childCount;
}

IndexPage* IndexPage::SharedEmptyLeaf()
{
    static IndexPage* const leaf = [] {
        auto* page = new IndexPage(0, 1, 0);
        for (void*& s : page->slot)
            s = TextIndex::EmptyEntry();
        return page;
    }();
    return leaf;
}

void* TextIndex::EmptyEntry()
{
    // The address is the mark of an empty entry: AddEntry compares pointers, not text.
    static char empty[1] = {0};
    return empty;
}

void TextIndex::AddEmptyEntries(uint32_t count)
{
    while (count > 0) {
        const uint32_t n = m_count.load(std::memory_order_relaxed);
        IndexPage* root = m_root.load(std::memory_order_relaxed);
        // Sharing needs a leaf boundary, 100 entries left and an inner root to link into. From
        // entry 30 with 350 to add and a leaf as root, entries 30 to 199 go singly, 200 to 299
        // share the leaf, and 300 to 379 go singly.
        if (n % IndexPage::kSlots != 0 || count < IndexPage::kSlots || root->level == 0) {
            AddEntry(EmptyEntry());
            --count;
            continue;
        }
        if (static_cast<int64_t>(n) >= static_cast<int64_t>(root->keyDist) * IndexPage::kSlots) {
            auto* top = new IndexPage(root->level + 1, root->keyDist * IndexPage::kSlots, 0);
            top->slot[0] = static_cast<IndexNode*>(root);
            top->childCount = 1;
            m_root.store(top, std::memory_order_release);
            root = top;
        }
        root->SetLeaf(static_cast<int32_t>(n), IndexPage::SharedEmptyLeaf());
        m_count.store(n + IndexPage::kSlots, std::memory_order_release);
        count -= IndexPage::kSlots;
    }
}

void TextIndex::BeginRun(const char* text, uint32_t count)
{
    m_runText = text;
    m_runEnd = m_count.load(std::memory_order_relaxed) + count;
}

void TextIndex::EndRun()
{
    // A run cut short could leave a narrow leaf partly filled, and later entries would be stored
    // as offsets from the wrong text.
    wxASSERT_MSG(!m_runText || m_count.load(std::memory_order_relaxed) == m_runEnd,
                 "TextIndex: a run ended with another count of entries than it began with");
    m_runText = nullptr;
    m_runEnd = 0;
}

TextIndex::TextIndex() : m_count(0), m_root(new IndexPage(0, 1, 0)) {}

TextIndex::~TextIndex()
{
    delete m_root.load(std::memory_order_relaxed);
    m_root.store(nullptr, std::memory_order_relaxed);
    m_count.store(0, std::memory_order_relaxed);
}

void TextIndex::Clear()
{
    m_count.store(0, std::memory_order_release);
    delete m_root.load(std::memory_order_relaxed);
    m_root.store(new IndexPage(0, 1, 0), std::memory_order_release);
    m_runText = nullptr;
    m_runEnd = 0;
}

void TextIndex::AddEntry(void* p)
{
    uint32_t n = m_count.load(std::memory_order_relaxed);
    IndexPage* root = m_root.load(std::memory_order_relaxed);
    // 64-bit product: the root of level 4 covers 10^10 entries.
    if (static_cast<int64_t>(n) >= static_cast<int64_t>(root->keyDist) * IndexPage::kSlots) {
        auto* top = new IndexPage(root->level + 1, root->keyDist * IndexPage::kSlots, 0);
        top->slot[0] = static_cast<IndexNode*>(root);
        top->childCount = 1;
        m_root.store(top, std::memory_order_release);
        root = top;
    }
    const int i = static_cast<int>(n % IndexPage::kSlots);
    IndexNode* leaf = nullptr;
    // The leaf must lie wholly inside the run. A run over entries 150 to 349 gets a narrow leaf
    // for 200 to 299 only; its two ends stay in pointer leaves.
    if (i == 0 && root->level > 0 && m_runText && static_cast<uint64_t>(n) + IndexPage::kSlots <= m_runEnd) {
        // a leaf of this run alone
        leaf = new NarrowLeaf(static_cast<int32_t>(n), m_runText);
        root->SetLeaf(static_cast<int32_t>(n), leaf);
    } else {
        leaf = root->PageOf(static_cast<int32_t>(n), 0);
    }
    // Null and the empty entry lie outside the run's text, so they get the two reserved offsets.
    if (leaf->base) {
        uint32_t& o = static_cast<NarrowLeaf*>(leaf)->offset[i];
        if (!p) {
            o = NarrowLeaf::kNullOffset;
        } else if (p == EmptyEntry()) {
            o = NarrowLeaf::kEmptyOffset;
        } else {
            const auto d = static_cast<const char*>(p) - leaf->base;
            wxASSERT_MSG(d >= 0 && d < static_cast<std::ptrdiff_t>(NarrowLeaf::kEmptyOffset),
                         "TextIndex: an entry outside the text of its run");
            o = static_cast<uint32_t>(d);
        }
    } else {
        static_cast<IndexPage*>(leaf)->slot[i] = p;
    }
    m_count.store(n + 1, std::memory_order_release);
}

namespace {

std::size_t PageBytes(const IndexNode* node)
{
    if (node == IndexPage::SharedEmptyLeaf())
        return 0;
    if (node->base)
        return sizeof(NarrowLeaf);
    std::size_t n = sizeof(IndexPage);
    if (node->level > 0) {
        const auto* page = static_cast<const IndexPage*>(node);
        for (int32_t i = 0; i < page->childCount && i < IndexPage::kSlots; ++i)
            n += PageBytes(static_cast<const IndexNode*>(page->slot[i]));
    }
    return n;
}

} // namespace

std::size_t TextIndex::Bytes() const
{
    return PageBytes(m_root.load(std::memory_order_acquire));
}
