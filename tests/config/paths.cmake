qv_test(test_config_paths SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_paths.cpp LABELS unit config)
