qv_test(test_io_logic SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_logicarray.cpp
        LABELS unit io)
