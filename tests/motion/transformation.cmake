qv_test(test_motion_transformation
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_transformation.cpp
        LABELS unit motion)
