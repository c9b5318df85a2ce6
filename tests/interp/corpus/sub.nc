square
G0 X=#0 Y=#1
G1 X=#0+5 F900
G1 Y=#1+5
M99
broken
G0 X3
G1 X4
G256
M99
