%
(L51 selects the current tool again with its length from the tool table)
M6 T1
G43
PRINT "length ";#925
L51
PRINT "length ";#925
M30
