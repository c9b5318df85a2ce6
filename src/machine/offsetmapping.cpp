/*
 * Keeps atomic flags indexed directly by offset number, slot 0 unused, so threads share them
 * without a lock.
 */
#include "machine/offsetmapping.h"

#include <atomic>

namespace {
std::atomic<bool> g_offsetMapping[7];
} // namespace

bool GetOffsetSurfaceMapping(int offset)
{
    return offset >= 1 && offset <= 6 && g_offsetMapping[offset].load();
}

void SetOffsetSurfaceMapping(int offset, bool on)
{
    if (offset >= 1 && offset <= 6)
        g_offsetMapping[offset].store(on);
}
