qv_test(test_motion_worker
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_workerthread.cpp
        LABELS unit motion
        TIMEOUT 120)
qv_test(test_motion_machinebase
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_machinebase.cpp
        LABELS unit motion)
