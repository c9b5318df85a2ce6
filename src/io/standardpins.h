// The standard pins of the fixed signals on each kind of main controller:
// the pins that the module kinds name for a purpose (the e-stop pin of
// every axis controller, the reference switches of the NetKarvo2, the
// two relays of the NetKarvo).  A connection to a controller gives each
// fixed signal without a pin its standard pin, so that the machine is not
// held in emergency stop by an e-stop input without a pin; a signal with a
// pin and a pin another signal holds are the operator's and are left alone.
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

// Gives each fixed signal without a pin the standard pin of the main
// module's kind, unless another signal holds that pin.  True when it
// assigned any pin (the caller writes the mapping file).
bool AssignStandardPins(IoMapping& io);
