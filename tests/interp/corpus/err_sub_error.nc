%
G0 X1
CALL "broken@sub.nc"
G0 X2
