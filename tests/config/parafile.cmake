qv_test(test_config_parafile SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_parafile.cpp LABELS unit config LIBS qv_config qv_platform)
