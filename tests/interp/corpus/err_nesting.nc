%
#100=0
CALL "rec@rec.nc"
