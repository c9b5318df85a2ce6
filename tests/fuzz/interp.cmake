# Block reader: any bytes as a program into a recording stage.
qv_fuzzer(interp SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_interp.cpp)
