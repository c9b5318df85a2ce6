qv_fuzzer(stl SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_stl.cpp ${CMAKE_SOURCE_DIR}/gui/preview/stlreader.cpp LIBS qv_flags)
