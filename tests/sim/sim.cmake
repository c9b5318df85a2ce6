# The simulated machine, the block search stage and the manual move limits.
qv_test(test_sim_limits
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_joglimits.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_fastforward.cpp
                ${CMAKE_CURRENT_LIST_DIR}/simenv.cpp
        LABELS unit sim)
qv_test(test_sim_motion
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_simulation_motion.cpp
                ${CMAKE_CURRENT_LIST_DIR}/simenv.cpp
        LABELS unit sim
        TIMEOUT 300)
qv_test(test_sim_threads
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_simulation_threads.cpp
                ${CMAKE_CURRENT_LIST_DIR}/simenv.cpp
        LABELS unit sim
        TIMEOUT 300)
