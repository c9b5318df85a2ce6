%
CALL "square@sub.nc" M3
