qv_test(test_config_parameters SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_parameters.cpp LABELS unit config LIBS qv_config qv_platform)
