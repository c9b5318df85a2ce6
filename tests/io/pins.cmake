qv_test(test_io_pins SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_iopins.cpp LIBS qv_io qv_driver qv_machine qv_motion qv_realmachine qv_config qv_platform LABELS unit io)
