qv_test(test_config_formatting SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_formatting.cpp ${CMAKE_CURRENT_LIST_DIR}/locale_helper.cpp
        LABELS unit config LIBS qv_config qv_platform)
