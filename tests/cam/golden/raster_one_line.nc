(Quorvane2 Bitmap Import Filter)
(converted from: C:\work\logo.png)
%
G61 G21 G90 G49
M3 S0.0
G0 X-0.8 Y0.125 F2400.0
G1 X0.0
G1 X0.5 S1000.0
G1 X0.75 S0.0
G1 X1.0 S1000.0
G1 X1.8 S0.0
M5
G28
M30
