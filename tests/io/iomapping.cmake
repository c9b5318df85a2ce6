qv_test(test_io_mapping SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_iomapping.cpp
        LIBS qv_io qv_driver qv_machine qv_motion qv_realmachine qv_config qv_platform LABELS unit io)
