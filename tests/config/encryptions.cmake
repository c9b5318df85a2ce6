qv_test(test_config_encryptions SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_encryptions.cpp LABELS unit config LIBS qv_config)
