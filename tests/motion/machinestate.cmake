qv_test(test_motion_state
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_machinestate.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_statechange.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_condition.cpp
                ${CMAKE_CURRENT_LIST_DIR}/motionenv.cpp
        LABELS unit motion)
