qv_test(test_motion_prompt
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_askmsgrequest.cpp
        LABELS unit motion)
