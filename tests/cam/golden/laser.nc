(Quorvane2 Import Filter)
(Filter Version: 1.00)
(converted from: <dir>/part.dxf)
(circle mode JK relative)
%
N10 G64 (constant velocity mode)
N20 G21 (metric)
N30 G90 G49
N40 M7 (exhaust on, cooling on, cutting air on)

(New layer cut)
(Segment: 0 with 4 elements)
(Total Z depth: 6.000mm, infeed: 6.000mm)
(Approach ramp: 22.392mm, passes: 1)
(Contour at the final Z depth:)
N50 G0 Z5.0000
N60 G0 X0.0000 Y40.0000
N70 M3 S55
N80 G1 Y0.0000 F1200
N90 G1 X40.0000
N100 G1 Y40.0000
N110 G1 X0.0000
N120 M5
(Segment: 1 with 2 elements)
(Total Z depth: 6.000mm, infeed: 6.000mm)
(Approach ramp: 22.392mm, passes: 1)
(Contour at the final Z depth:)
N130 G0 X60.0000 Y0.0000
N140 M3 S55
N150 G1 X100.0000
N160 G1 Y30.0000
N170 M5
(Segment: 2 with 1 elements)
(Total Z depth: 6.000mm, infeed: 6.000mm)
(Approach ramp: 22.392mm, passes: 1)
(Contour at the final Z depth:)
N180 G0 X50.0000 Y88.0000
N190 M3 S55
N200 G2 X50.0000 Y88.0000 I0.0000 J-8.0000
N210 M5
(Segment: 3 with 1 elements)
(Total Z depth: 6.000mm, infeed: 6.000mm)
(Approach ramp: 22.392mm, passes: 1)
(Contour at the final Z depth:)
N220 G0 X170.0000 Y0.0000
N230 M3 S55
N240 G3 X135.8579 Y14.1421 I-20.0000 J0.0000
N250 M5
(Segment: 4 with 3 elements)
(Total Z depth: 6.000mm, infeed: 6.000mm)
(Approach ramp: 22.392mm, passes: 1)
(Contour at the final Z depth:)
N260 G0 X0.0000 Y100.0000
N270 M3 S55
N280 G1 X30.0000
N290 G3 X30.0000 Y130.0000 I0.0000 J15.0000
N300 G1 X0.0000 Y100.0000
N310 M5
N320 M5
N330 M9
N340 G28
N350 M30
