(Quorvane2 Bitmap Import Filter)
(converted from: C:\work\logo.png)
%
G61 G21 G90 G49
M3 S0.0
G0 X0.0 Y0.125 F2400.0
G1 X0.8
G1 X1.3 S1000.0
G1 X1.55 S0.0
G1 X1.8 S1000.0
G1 X2.6 S0.0
M5
G28
M30
