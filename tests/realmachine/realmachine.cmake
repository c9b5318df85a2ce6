# The real machine against a recording controller (no network) and, on a
# veth pair, against the module emulator.
qv_test(test_realmachine
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/rmtest.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_spindlemapping.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_planner.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_outputstage.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_stream.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_readback.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_iocycle.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_handwheeljog.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_worker.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_safety.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_motionbegin.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_manual.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_manualmotion.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_startup.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_stops.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_surfacemap.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_pinrouting.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_controllersetup.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_lubrication.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mistnozzles.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_handsetdisplay.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_linkwait.cpp
        LABELS unit realmachine)
qv_test(test_net_realmachine
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/rmtest.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_net_realmachine.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_net_machine.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_net_knife.cpp
                ${CMAKE_CURRENT_LIST_DIR}/netsetup.cpp
                ${CMAKE_SOURCE_DIR}/tests/net/nethelper.cpp
        LABELS realmachine net NET LIBS qv_core qv_emulator TIMEOUT 180)
