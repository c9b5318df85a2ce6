qv_test(test_io_pins SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_iopins.cpp LABELS unit io)
