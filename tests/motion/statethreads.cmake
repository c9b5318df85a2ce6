qv_test(test_motion_threads
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_statethreads.cpp
                ${CMAKE_CURRENT_LIST_DIR}/motionenv.cpp
        LABELS unit motion
        TIMEOUT 120)
