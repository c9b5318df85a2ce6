%
(a sub-program of another file, an M98 label, spindle and coolant macros with their arguments)
#0=15
#1=5
CALL "square@sub.nc"
M98 P100
M3 S8000
M8
M5
M30
O100
G0 X=#0+10 Y0
M99
