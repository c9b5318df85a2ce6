%
LOGFILE "x.txt";2
