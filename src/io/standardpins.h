// The standard pins of the fixed signals on each kind of main controller:
// the pins that the module kinds name for a purpose (the e-stop pin of
// every axis controller, the reference switches of the NetKarvo2, the
// two relays of the NetKarvo).  A first connection to a controller gives
// the fixed signals these pins, so that the machine is not held in
// emergency stop by an e-stop input without a pin; a mapping that already
// holds any pin is the operator's and is left alone.
//
// GUI thread (the connection and the hardware selection), under the I/O
// mapping's lock.
#pragma once
#include <vector>

class IoMapping;
class IoModuleBase;

struct StandardPin {
    bool output;  // an output signal (else an input)
    int signal;   // fixed signal number
    int localPin; // pin of the main module
};

// The standard pins of a main module of that kind, inputs first; none for
// the handsets and the I/O extension.
std::vector<StandardPin> StandardPins(const IoModuleBase& module);

// Gives the fixed signals the standard pins of the main module's kind when
// no signal holds a pin yet (a first connection).  True when it assigned
// any pin (the caller writes the mapping file).
bool AssignStandardPins(IoMapping& io);
