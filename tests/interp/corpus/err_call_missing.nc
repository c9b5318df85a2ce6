%
CALL "part@missing.nc"
