// The surface-mapping switch of each work offset G54..G59 (1..6): the
// machine state switches the surface map on with a work offset whose switch
// is set, and stores the switch when a program or the operator turns the map
// on or off (L49).  Kept for the run only; G53 (0) and other numbers read
// false and ignore writes.  Read and written by the GUI and the worker thread.
#pragma once

bool GetOffsetSurfaceMapping(int offset);
void SetOffsetSurfaceMapping(int offset, bool on);
