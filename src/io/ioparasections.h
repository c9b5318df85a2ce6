// The [ioMapping], [Logic] and [Modbus] sections of the parameter export
// and import files.
#pragma once

// Registers the three sections with the parameter export and import (once;
// later calls do nothing).  The start-up calls it before any import; the
// I/O mapping, the logic array and the Modbus table also call it on their
// first use.
void RegisterIoParaSections();
