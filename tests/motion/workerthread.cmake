qv_test(test_motion_worker
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_workerthread.cpp
        LABELS unit motion
        TIMEOUT 120)
