%
(scaling around the origin, then a rotation by 90 degrees)
G0 X0 Y0 Z0
G51 P2 X0 Y0 Z0
G1 X10 Y5 F600
G50
G68 R90 X0 Y0
G1 X10 Y0
G69
G1 X20 Y0
M30
