qv_test(test_io_namecache SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_namecache.cpp LABELS unit io)
