%
(an M word beside the modal move: the spindle goes off before it, the program ends after it)
G1 X0 F600
M3 S1000
G1 X5
X10 M5
X20 M30
X30
