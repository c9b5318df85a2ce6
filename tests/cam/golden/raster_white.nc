(Quorvane2 Bitmap Import Filter)
(converted from: C:\work\logo.png)
%
G61 G21 G90 G49
M3 S0.0
M5
G28
M30
