qv_test(test_config_coordinates SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_coordinates.cpp LABELS unit config LIBS qv_config)
