(Quorvane2 HPGL Import Filter)
(Filter Version: V1.0)
(converted from: C:\d\x.plt )
(circle mode JK relative)
%

N10 G61 (exact stop mode)
N20 G21 (metric)
N30 G90
N40 G0 Z10 (move to secure Z-hight)


(Tool Change)
N50 M6 T1
N60 M3 S10000
N70 G0 Z10
N80 G0 X0 Y0
N90 G1 Z-1 F500
N100 G1 X10 F1000
N110 G1 Y10
N120 G0 Z10
N130 M5
N140 M30
N150 %
