/*
 * Gives the two hot-key event types their one definition in the program.
 */
#include "input/hardkeyevent.h"

wxDEFINE_EVENT(EVT_HARDKEY_UP, HardKeyEvent);
wxDEFINE_EVENT(EVT_HARDKEY_DOWN, HardKeyEvent);
