%
ASKVAL "a"
