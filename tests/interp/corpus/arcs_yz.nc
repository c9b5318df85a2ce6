%
(arcs in the YZ plane: J and K, a single word, the radius form)
G19
G0 X0 Y0 Z-20
G3 Y20 Z-20 J10 K0 F600
G2 Y40 J10
G3 Y40 Z0 R11
M30
