// Intrusive doubly linked list: a queued object derives from LinkedNode and
// carries its own links, so queuing never allocates.  The list never frees
// its nodes (whoever creates a node owns it) and takes no lock: every list
// that two threads share is guarded by its owner.
#pragma once

// Fatal check of an internal invariant: when `condition` is false the
// failure is reported through the toolkit's assertion handler (function
// "Assert", condition text "\"Assert failure\"", the caller's message) and
// the process ends, whatever the handler did.
void Assert(bool condition, const char* message);

// Non-fatal report through the toolkit's assertion handler, for checks whose
// caller goes on afterwards (range checks of the geometry and variable
// modules).  Without an installed handler the report goes to stderr.
void ReportAssertFailure(const char* file, int line, const char* func, const char* cond,
                         const char* message);

class LinkedNode {
public:
    LinkedNode() = default;
    // Clears the links; it does not unlink (owners unlink before destroying).
    virtual ~LinkedNode();

    // Hook called by a list that is destroyed while this node is still in it.
    virtual void OnListDestroyed() {}

    // Links this (unlinked) node in front of / right after `where`.
    void AddBefore(LinkedNode* where);
    void AddBehind(LinkedNode* where);
    // Unlinks this (linked) node.
    void Remove();

    // Neighbours, or null where the walk would reach the end of the list.
    LinkedNode* GetNext() const { return (next && next->next) ? next : nullptr; }
    LinkedNode* GetPrev() const { return (prev && prev->prev) ? prev : nullptr; }
    bool IsLinked() const { return next != nullptr; }

    LinkedNode(const LinkedNode&) = delete;
    LinkedNode& operator=(const LinkedNode&) = delete;

private:
    friend class LinkedList;
    LinkedNode* next = nullptr;
    LinkedNode* prev = nullptr;
};

class LinkedList {
public:
    LinkedList();
    // Takes every remaining node out (first to last) and calls its
    // OnListDestroyed; frees no node.
    virtual ~LinkedList();

    void AddFirst(LinkedNode* node) { node->AddBehind(&head); }
    void AddLast(LinkedNode* node) { node->AddBefore(&tail); }
    LinkedNode* GetFirst() const { return head.next != &tail ? head.next : nullptr; }
    LinkedNode* GetLast() const { return tail.prev != &head ? tail.prev : nullptr; }
    bool IsEmpty() const { return head.next == &tail; }
    LinkedNode* RemoveFirst();
    LinkedNode* RemoveLast();

    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;

private:
    // Sentinels: head.prev and tail.next stay null, which is how a walk
    // recognises the ends.
    LinkedNode head;
    LinkedNode tail;
};
