qv_test(test_config_messages SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_messages.cpp LABELS unit config)
