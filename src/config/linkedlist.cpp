/*
 * Links and unlinks nodes between two sentinels, so that neither an empty list nor its ends need a
 * case of their own. A non-null next marks a node as linked: the two insertions demand it null,
 * and Remove demands it set and clears it again. A broken rule ends in Assert, which reports
 * through ReportAssertFailure and then aborts.
 */
#include "config/linkedlist.h"

#include <cstdio>
#include <wx/debug.h>
#include <wx/utils.h>

void ReportAssertFailure(const char* file, int line, const char* func, const char* cond,
                         const char* message)
{
#if wxDEBUG_LEVEL
    if (wxTheAssertHandler) {
        wxOnAssert(file, line, func, cond, message);
        return;
    }
#endif
    fprintf(stderr, "%s(%d): assertion \"%s\" failed in %s(): %s\n", file, line, cond, func,
            message ? message : "");
    fflush(stderr);
}

void Assert(bool condition, const char* message)
{
    if (condition)
        return;
    ReportAssertFailure(__FILE__, __LINE__, "Assert", "\"Assert failure\"", message);
#if wxDEBUG_LEVEL
    // The flag is cleared before the trap, so one request stops in the debugger once; resuming
    // there still leads to wxAbort.
    if (wxTrapInAssert) {
        wxTrapInAssert = false;
        wxTrap();
    }
#endif
    wxAbort();
}

LinkedNode::~LinkedNode()
{
    next = nullptr;
    prev = nullptr;
}

void LinkedNode::AddBefore(LinkedNode* where)
{
    Assert(next == nullptr, "AddBefore: node already linked");
    next = where;
    prev = where->prev;
    where->prev->next = this;
    where->prev = this;
}

void LinkedNode::AddBehind(LinkedNode* where)
{
    Assert(next == nullptr, "AddBehind: node already linked");
    next = where->next;
    prev = where;
    where->next->prev = this;
    where->next = this;
}

void LinkedNode::Remove()
{
    Assert(next != nullptr, "Remove: node is not linked");
    next->prev = prev;
    prev->next = next;
    next = nullptr;
    prev = nullptr;
}

LinkedList::LinkedList()
{
    head.next = &tail;
    tail.prev = &head;
}

LinkedList::~LinkedList()
{
    // Each node is unlinked before its hook runs and not touched afterwards, so the hook may
    // destroy it.
    while (LinkedNode* n = RemoveFirst())
        n->OnListDestroyed();
    head.next = nullptr;
    tail.prev = nullptr;
}

LinkedNode* LinkedList::RemoveFirst()
{
    LinkedNode* n = GetFirst();
    if (n)
        n->Remove();
    return n;
}

LinkedNode* LinkedList::RemoveLast()
{
    LinkedNode* n = GetLast();
    if (n)
        n->Remove();
    return n;
}
