qv_test(test_motion_numerics
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_splineinterpol.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_movingavg.cpp
        LABELS unit motion)
