// Network namespaces for the test peer: it may only ever run inside a
// namespace of its own, never on the machine's interfaces.
#pragma once

#include <cstdint>
#include <string>

namespace emu {

// Inode of the calling thread's network namespace (0 when unknown).
uint64_t ThreadNetnsInode();
// Inode of the network namespace of process 1 (the machine's), 0 when unknown.
uint64_t InitNetnsInode();
// True when the calling thread is known to be outside the machine's network
// namespace: in a namespace made with `ip netns add`, which is neither that of
// process 1 nor the one named by QV_NET_HOST_NETNS.  Unknown counts as not
// outside.
bool InOwnNetns();
// Moves the calling thread into the named namespace (ip netns); threads it
// starts afterwards inherit it.
bool EnterNetns(const std::string& name, std::string* error);

} // namespace emu
