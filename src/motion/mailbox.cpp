#include "motion/mailbox.h"

void Message::Send(MailBox* from, MailBox* to)
{
    Assert(state != StateSent, "Message::Send() state error");
    sender = from;
    target = to;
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

bool MailBox::IsEmpty()
{
    wxMutexLocker lock(mutex);
    return list.IsEmpty();
}
