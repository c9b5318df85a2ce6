%
(arcs in the ZX plane: I and K, a single word, the radius form)
G18
G0 X0 Y0 Z-20
G2 X20 Z-20 I10 K0 F600
G3 X40 I10
G2 X40 Z0 R11
M30
