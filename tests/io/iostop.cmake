qv_test(test_io_stop SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_iostop.cpp
        LABELS unit io)
