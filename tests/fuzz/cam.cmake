# DXF filters and writer; horseshoe template import.
qv_fuzzer(dxf SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_dxf.cpp)
qv_fuzzer(horseshoe SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_horseshoe.cpp)
