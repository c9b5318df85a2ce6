%
(under a scaling or rotation the words are not tested, the line is)
G51 P2
G1 A150000 F100
G50
G68 X0 Y0 R30
G1 A-150000
M30
