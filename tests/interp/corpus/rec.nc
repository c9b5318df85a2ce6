rec
#100=#100+1
CALL "rec@rec.nc"
M99
