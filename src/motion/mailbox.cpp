/*
 * Passes messages between threads and back to their senders. Send marks a message sent and queues
 * it in the target mailbox; a waiting call takes the oldest one out and marks it received, the
 * state Reply needs to return it. Taking and withdrawing share the mailbox's mutex, so only one of
 * them gets a given message.
 */
#include "motion/mailbox.h"

#include <chrono>

void Message::Send(MailBox* from, MailBox* to)
{
    Assert(state != StateSent, "Message::Send() state error");
    sender = from;
    target = to;
    // Set before Append, since the reader may take the message as soon as it is listed.
    state = StateSent;
    to->Append(this);
}

void Message::Reply()
{
    Assert(state == StateReceived, "Message::Reply() state error");
    Send(target, sender);
}

MailBox::MailBox() : signal(mutex)
{
    Assert(signal.IsOk(), "MailBox() signal.IsOk==false");
}

MailBox::~MailBox()
{
    wxMutexLocker lock(mutex);
    while (LinkedNode* node = list.RemoveFirst())
        delete node;
}

void MailBox::Append(Message* msg)
{
    wxMutexLocker lock(mutex);
    list.AddLast(msg);
    signal.Signal();
}

Message* MailBox::WaitForMessage()
{
    wxMutexLocker lock(mutex);
    while (list.IsEmpty())
        signal.Wait();
    Message* msg = static_cast<Message*>(list.RemoveFirst());
    if (msg->state == Message::StateSent)
        msg->state = Message::StateReceived;
    return msg;
}

Message* MailBox::WaitForMessage(unsigned timeoutMs)
{
    wxMutexLocker lock(mutex);
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole wait: a wakeup that finds the list empty does not restart the
    // timeout.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (list.IsEmpty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return nullptr;
        signal.WaitTimeout(static_cast<unsigned long>(left));
    }
    Message* msg = static_cast<Message*>(list.RemoveFirst());
    if (msg->state == Message::StateSent)
        msg->state = Message::StateReceived;
    return msg;
}

bool MailBox::Withdraw(Message* msg)
{
    wxMutexLocker lock(mutex);
    for (LinkedNode* n = list.GetFirst(); n; n = n->GetNext()) {
        if (n == msg) {
            n->Remove();
            // No longer sent, so Send accepts it again.
            msg->state = Message::StateNew;
            return true;
        }
    }
    return false;
}

bool MailBox::IsEmpty()
{
    wxMutexLocker lock(mutex);
    return list.IsEmpty();
}
