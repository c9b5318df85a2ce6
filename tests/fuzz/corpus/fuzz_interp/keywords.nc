G54 G90 G21 G17
T1 M6 S30000
G0 X0 Y0 Z5
G1 UNTIL #I3=1 Z-600
ASKMULTI "Title";"pic.png";"v=%f %d";"ok";#1;#2
CALL "Lab@sub/file.nc"
REPEAT=3.7
NEXT
(comment
over lines)
L52
#909=3
#O12=1
