#include "interp/textindex.h"

IndexPage::IndexPage(int32_t lvl, int32_t dist, int32_t first)
    : level(lvl), keyDist(dist), firstKey(first), childCount(0)
{
    for (void*& s : slot)
        s = nullptr;
}

IndexPage::~IndexPage()
{
    if (level > 0) {
        for (int32_t i = 0; i < childCount && i < kSlots; ++i) {
            if (slot[i] != SharedEmptyLeaf())
                delete static_cast<IndexPage*>(slot[i]);
            slot[i] = nullptr;
        }
    }
    childCount = 0;
    keyDist = 0;
}

IndexPage* IndexPage::PageOf(int32_t n, int32_t wanted)
{
    IndexPage* page = this;
    while (page->level > wanted) {
        int32_t s = (n - page->firstKey) / page->keyDist;
        if (!page->slot[s]) {
            // Pages come into being with the first entry they cover, and the
            // slots fill in order, so the new child is always the next one.
            page->slot[s] = new IndexPage(page->level - 1, page->keyDist / kSlots, n);
            ++page->childCount;
        }
        page = static_cast<IndexPage*>(page->slot[s]);
    }
    return page;
}

void IndexPage::SetEntry(int32_t n, void* p)
{
    IndexPage* page = PageOf(n, 0);
    page->slot[n - page->firstKey] = p;
}

void IndexPage::SetLeaf(int32_t n, IndexPage* leaf)
{
    IndexPage* page = PageOf(n, 1);
    page->slot[(n - page->firstKey) / page->keyDist] = leaf;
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
    static char empty[1] = {0};
    return empty;
}

void TextIndex::AddEmptyEntries(uint32_t count)
{
    while (count > 0) {
        const uint32_t n = m_count.load(std::memory_order_relaxed);
        IndexPage* root = m_root.load(std::memory_order_relaxed);
        if (n % IndexPage::kSlots != 0 || count < IndexPage::kSlots || root->level == 0) {
            AddEntry(EmptyEntry());
            --count;
            continue;
        }
        if (static_cast<int64_t>(n) >= static_cast<int64_t>(root->keyDist) * IndexPage::kSlots) {
            auto* top = new IndexPage(root->level + 1, root->keyDist * IndexPage::kSlots, 0);
            top->slot[0] = root;
            top->childCount = 1;
            m_root.store(top, std::memory_order_release);
            root = top;
        }
        root->SetLeaf(static_cast<int32_t>(n), IndexPage::SharedEmptyLeaf());
        m_count.store(n + IndexPage::kSlots, std::memory_order_release);
        count -= IndexPage::kSlots;
    }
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
}

void TextIndex::AddEntry(void* p)
{
    uint32_t n = m_count.load(std::memory_order_relaxed);
    IndexPage* root = m_root.load(std::memory_order_relaxed);
    // 64-bit product: the root of level 4 covers 10^10 entries.
    if (static_cast<int64_t>(n) >= static_cast<int64_t>(root->keyDist) * IndexPage::kSlots) {
        auto* top = new IndexPage(root->level + 1, root->keyDist * IndexPage::kSlots, 0);
        top->slot[0] = root;
        top->childCount = 1;
        m_root.store(top, std::memory_order_release);
        root = top;
    }
    root->SetEntry(static_cast<int32_t>(n), p);
    m_count.store(n + 1, std::memory_order_release);
}
