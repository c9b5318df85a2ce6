qv_test(test_config_linkedlist SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_linkedlist.cpp LABELS unit config LIBS qv_config)
