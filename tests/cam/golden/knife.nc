(Quorvane2 Import Filter)
(Filter Version: tangential knife 1.00)
(converted from: <dir>/part.dxf)
(circle mode JK relative)
%
N10 G64 (constant velocity mode)
N20 G21 (metric)
N30 G90 G49
N40 M15 R10.0000

(New layer 1_Rohmaterial)

(Tool Change)
N50 M5
N60 G53 G0 Z10.0000
N70 M6 T5
N80 M3 S0
(Segment: 0 with 4 elements)
(Total Z depth: 2.000mm, infeed: 2.000mm)
(Approach ramp: 0.000mm, passes: 1)
(Contour at the final Z depth:)
N90 G0 X0.0000 Y30.0000
N100 G0 Z2.0000
N110 M14 P500.0000 Q-2.0000
N120 G1 Y0.0000 F3000
N130 G1 X30.0000
N140 G1 Y30.0000
N150 G1 X0.0000
N160 M15 R10.0000
(Segment: 1 with 1 elements)
(Total Z depth: 2.000mm, infeed: 2.000mm)
(Approach ramp: 0.000mm, passes: 1)
(Contour at the final Z depth:)
N170 G0 X70.1200 Y10.4500
N180 G0 Z2.0000
N190 M14
N200 G3 X50.1200 Y10.4500 I-10.0000 J0.0000
N210 M15
N220 M5
N230 G28
N240 M30
