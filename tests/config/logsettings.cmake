qv_test(test_config_logsettings SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_logsettings.cpp LABELS unit config)
