qv_test(test_config_logging SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_logging.cpp LABELS unit config)
