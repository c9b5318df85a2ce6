%
ASKMULTI "t";"";"";"m" I11
