qv_test(test_motion_transformation
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_transformation.cpp
        LABELS unit motion
        LIBS qv_motion qv_realmachine qv_config qv_platform)
