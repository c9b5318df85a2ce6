qv_fuzzer(parafile SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_parafile.cpp LIBS qv_config qv_platform)
