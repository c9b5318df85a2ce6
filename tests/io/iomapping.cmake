qv_test(test_io_mapping SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_iomapping.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_iosnapshot.cpp LABELS unit io)
qv_test(test_io_port SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ioport.cpp
        LABELS unit io)
