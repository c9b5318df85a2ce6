%
PRINT>1;"no log file"
