(Quorvane2 HPGL Import Filter)
(Filter Version: V1.0)
(converted from: C:\d\x.plt )
(circle mode JK relative)
%

G61 (exact stop mode)
G21 (metric)
G90
G0 Z10 (move to secure Z-hight)


(Tool Change)
M6 T1
M3 S10000
G0 Z10
G0 X0 Y0
G1 Z-1 F500
G1 X10 F1000
G1 Y10
G0 Z10
M5
M30
%
