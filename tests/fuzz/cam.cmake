# DXF filters and writer; horseshoe template import.
qv_fuzzer(dxf SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_dxf.cpp)
qv_fuzzer(horseshoe SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_horseshoe.cpp)
# Plot, board, program and raster importers.
qv_fuzzer(hpgl SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_hpgl.cpp)
qv_fuzzer(gerber SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_gerber.cpp)
qv_fuzzer(ncprog SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ncprog.cpp)
qv_fuzzer(raster SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_raster.cpp)
