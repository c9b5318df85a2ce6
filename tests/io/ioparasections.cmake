qv_test(test_io_parasections SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ioparasections.cpp LABELS unit io)
