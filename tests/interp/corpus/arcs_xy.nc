%
(arcs in the XY plane: centre offsets, a full circle, short and long radius forms)
G17 G90 G21
G0 X0 Y0 Z0
G1 F600
G2 X20 Y0 I10 J0
G3 X40 Y0 I10 J0
G2 X40 Y0 I-10 J0
G2 X60 Y20 R20
G3 X80 Y0 R-20
G0 X0 Y0
M30
