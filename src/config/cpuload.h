// The start-up load probe: how busy was the process since the last reading?
#pragma once

// Records the processor count, the clock and the process's CPU times.
void StartCpuLoadProbe();
// 100 x (CPU time used since the last reading) / (time passed) / processors,
// in percent; the reading becomes the start of the next interval.
double GetCpuLoadPercent();
