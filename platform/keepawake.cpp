/*
 * Makes no system call; it only returns a constant text.
 */
#include "platform/keepawake.h"

namespace platform {

const char* KeepSystemAwake()
{
    return "keep awake: not requested from the system (set the desktop's power settings)";
}

} // namespace platform
