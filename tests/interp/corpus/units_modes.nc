%
(inch, incremental, dwell, path modes)
G20
G0 X1 Y1
G1 X2 F10
G21
G91
G0 X10
G4 P0.5
G90
G64
G1 X0 Y0 F600
G61
M30
