/*
 * Tests a doubly linked list whose links live inside the nodes, so an element derives from
 * LinkedNode and the list allocates nothing for it. Nodes enter through the list's ends or beside
 * a linked node, and leave through the list or by removing themselves. The list does not own its
 * nodes: it unlinks them when destroyed, and deleting them stays with the caller. Misuse, such as
 * linking a node twice, ends the process, so those cases run as death tests.
 */
#include <gtest/gtest.h>

#include <vector>

#include <cstdio>
#include <wx/debug.h>
#include <wx/string.h>

#include "config/linkedlist.h"

namespace {

// The smallest useful node. It counts OnListDestroyed calls so that a test can tell being unlinked
// by the list's destructor from an ordinary removal.
struct Item : LinkedNode {
    explicit Item(int v) : value(v) {}
    int value;
    int destroyedCalls = 0;
    void OnListDestroyed() override { ++destroyedCalls; }
};

// Collects the values from front to back. The cast holds because the lists in these tests contain
// nothing but Items.
std::vector<int> Walk(const LinkedList& l)
{
    std::vector<int> r;
    for (LinkedNode* n = l.GetFirst(); n; n = n->GetNext())
        r.push_back(static_cast<Item*>(n)->value);
    return r;
}

// Follows the backward links. A wrong previous pointer would go unnoticed in Walk, so the order is
// compared both ways.
std::vector<int> WalkBack(const LinkedList& l)
{
    std::vector<int> r;
    for (LinkedNode* n = l.GetLast(); n; n = n->GetPrev())
        r.push_back(static_cast<Item*>(n)->value);
    return r;
}

TEST(LinkedList, EmptyList)
{
    LinkedList l;
    EXPECT_EQ(l.GetFirst(), nullptr);
    EXPECT_EQ(l.GetLast(), nullptr);
    // Removing from an empty list is allowed and gives null, whereas Remove on a node that is not
    // linked ends the process.
    EXPECT_EQ(l.RemoveFirst(), nullptr);
    EXPECT_EQ(l.RemoveLast(), nullptr);
    EXPECT_TRUE(l.IsEmpty());
}

TEST(LinkedList, OrderAndRemoval)
{
    LinkedList l;
    Item a(1), b(2), c(3);
    l.AddLast(&a);
    l.AddLast(&b);
    l.AddFirst(&c);
    EXPECT_EQ(Walk(l), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(WalkBack(l), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(c.GetPrev(), nullptr);
    EXPECT_EQ(b.GetNext(), nullptr);

    EXPECT_EQ(l.RemoveLast(), &b);
    EXPECT_FALSE(b.IsLinked());
    EXPECT_EQ(Walk(l), (std::vector<int>{3, 1}));

    // A removed node can be linked again, also in the middle.
    b.AddBefore(&a);
    EXPECT_EQ(Walk(l), (std::vector<int>{3, 2, 1}));
    // Takes both nodes out, leaving only c (3), and rebuilds the same order with AddBehind: b
    // behind c gives 3, 2, then a behind b gives 3, 2, 1.
    a.Remove();
    b.Remove();
    b.AddBehind(&c);
    a.AddBehind(&b);
    EXPECT_EQ(Walk(l), (std::vector<int>{3, 2, 1}));

    // FIFO use: AddLast in, RemoveFirst out.
    EXPECT_EQ(l.RemoveFirst(), &c);
    EXPECT_EQ(l.RemoveFirst(), &b);
    EXPECT_EQ(l.RemoveFirst(), &a);
    EXPECT_TRUE(l.IsEmpty());
}

TEST(LinkedList, DestroyingListUnlinksButKeepsNodes)
{
    auto* a = new Item(1);
    auto* b = new Item(2);
    {
        // The inner block ends the list's life while both nodes are still alive.
        LinkedList l;
        l.AddLast(a);
        l.AddLast(b);
    }
    EXPECT_FALSE(a->IsLinked());
    EXPECT_FALSE(b->IsLinked());
    EXPECT_EQ(a->GetNext(), nullptr);
    EXPECT_EQ(b->GetPrev(), nullptr);
    EXPECT_EQ(a->destroyedCalls, 1);
    EXPECT_EQ(b->destroyedCalls, 1);
    // Still usable: the list did not free them.
    LinkedList other;
    other.AddLast(b);
    other.AddLast(a);
    EXPECT_EQ(Walk(other), (std::vector<int>{2, 1}));
    // The list outlives the two nodes here, so they are taken out before they are deleted.
    other.RemoveFirst();
    other.RemoveFirst();
    delete a;
    delete b;
}

using LinkedListDeathTest = ::testing::Test;

TEST_F(LinkedListDeathTest, LinkingLinkedNodeEndsProcess)
{
    // In this style the child process starts the test program afresh instead of continuing from a
    // fork, which keeps threads of the parent from disturbing it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A node can be in one list at a time, and l2 being empty makes no difference. The expected
    // message names AddBefore although the test calls AddLast; with AddFirst it names AddBehind.
    // Changing how the list's ends insert would change these texts.
    EXPECT_DEATH(
        {
            LinkedList l1;
            LinkedList l2;
            Item a(1);
            l1.AddLast(&a);
            l2.AddLast(&a);
        },
        "AddBefore: node already linked");
    EXPECT_DEATH(
        {
            LinkedList l1;
            Item a(1);
            l1.AddFirst(&a);
            l1.AddFirst(&a);
        },
        "AddBehind: node already linked");
}

TEST_F(LinkedListDeathTest, RemovingUnlinkedNodeEndsProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Item a(1);
            a.Remove();
        },
        "Remove: node is not linked");
}

// Writes to stderr because EXPECT_DEATH matches what the child prints there. It returns normally
// on purpose, so that ending the process is left to Assert.
void PrintingHandler(const wxString&, int, const wxString&, const wxString&, const wxString& msg)
{
    fprintf(stderr, "handler saw: %s\n", static_cast<const char*>(msg.utf8_str()));
}

TEST_F(LinkedListDeathTest, AssertEndsProcessEvenWhenHandlerReturns)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The handler is set inside the death statement and therefore only in the child; the test
    // process keeps its own.
    EXPECT_DEATH(
        {
            wxSetAssertHandler(&PrintingHandler);
            Assert(false, "invariant broken");
        },
        "handler saw: invariant broken");
    Assert(true, "never reported"); // a holding condition does nothing
}

} // namespace
