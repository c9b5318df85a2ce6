%
(two tool changes through the tool change macro)
M6 T1
G0 X10 Y10
M6 T2
G0 X20
M30
