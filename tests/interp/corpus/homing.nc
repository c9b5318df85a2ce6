%
(homing of single axes and of all axes, then the park position)
G74 X0 Y0
G74
G0 X100 Y100 Z-5
G28
M30
