qv_test(test_config_constants SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_constants.cpp LABELS unit config)
