# The real machine against a recording controller (no network) and, on a
# veth pair, against the module emulator.
qv_test(test_realmachine
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/rmtest.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_spindlemapping.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_planner.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_stream.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_readback.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_worker.cpp
        LABELS unit realmachine)
