%
(cutter radius compensation on the left with lead-in and lead-out)
G0 X0 Y-10 Z0
G41 D4
G1 X0 Y0 F600
G1 X20 Y0
G1 X20 Y20
G40 G1 X40 Y20
M30
