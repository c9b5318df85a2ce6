// Messages between threads.  A mailbox is a queue of messages guarded by a
// mutex, whose condition wakes the reader once per message added.  A message
// is owned by whoever created it (as a rule a local of the sender, who waits
// for it to come back); the mailboxes only link it.
#pragma once
#include <wx/thread.h>

#include "config/linkedlist.h"

class MailBox;

class Message : public LinkedNode {
public:
    enum State { StateNew = 0, StateSent = 1, StateReceived = 2 };

    Message() = default;
    ~Message() override = default;

    // Appends the message to `to`'s list (under `to`'s lock) and wakes its
    // reader.  The message must not be in flight already (fatal otherwise).
    // After this call the sender must not touch the message until it has
    // taken it back from its own mailbox.
    void Send(MailBox* from, MailBox* to);
    // Sends a received message back to its sender (fatal unless received).
    void Reply();

    int GetState() const { return state; }
    MailBox* GetSender() const { return sender; }
    MailBox* GetTarget() const { return target; }

private:
    friend class MailBox;
    MailBox* sender = nullptr;
    MailBox* target = nullptr;
    int state = StateNew;
};

class MailBox {
public:
    MailBox();
    // Deletes the messages still in the list.
    ~MailBox();

    // The oldest message, waiting without limit while the list is empty; a
    // message in state sent becomes received.
    Message* WaitForMessage();
    // The same, waiting at most `timeoutMs`; null when none came.
    Message* WaitForMessage(unsigned timeoutMs);
    // Takes `msg` out of the list when it is still there (sent, not yet
    // taken by the reader); false when the reader has it already.
    bool Withdraw(Message* msg);
    bool IsEmpty();

    MailBox(const MailBox&) = delete;
    MailBox& operator=(const MailBox&) = delete;

private:
    friend class Message;
    void Append(Message* msg);

    wxMutex mutex;
    wxCondition signal;
    LinkedList list;
};
