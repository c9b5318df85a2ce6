%
(a drilling cycle repeated modally, with a new depth)
G0 X0 Y0 Z10
G81 X10 Y10 Z-5
X20
X30 Z-8
G0 Z10
M30
