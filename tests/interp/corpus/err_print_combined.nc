%
G0 X1 PRINT "a"
