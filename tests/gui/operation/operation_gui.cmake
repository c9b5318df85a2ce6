# The operation dialogs under the X server.
qv_test(test_gui_operation
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_operationdialogs.cpp
                ${CMAKE_SOURCE_DIR}/tests/sim/simenv.cpp
                ${CMAKE_SOURCE_DIR}/tests/common/machineenv.cpp
        LABELS operation GUI TIMEOUT 180)
# Offsets and rotation end to end on the simulated machine.
qv_test(test_gui_operation_demo
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_operation_demo.cpp
                ${CMAKE_SOURCE_DIR}/tests/sim/simenv.cpp
                ${CMAKE_SOURCE_DIR}/tests/common/machineenv.cpp
        LABELS operation sim GUI TIMEOUT 180)
# Offsets and rotation end to end on the real machine against the module
# emulator on a veth pair.
qv_test(test_gui_operation_net
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_operation_net.cpp
                ${CMAKE_SOURCE_DIR}/tests/realmachine/rmtest.cpp
                ${CMAKE_SOURCE_DIR}/tests/realmachine/netsetup.cpp
                ${CMAKE_SOURCE_DIR}/tests/net/nethelper.cpp
                ${CMAKE_SOURCE_DIR}/tests/common/machineenv.cpp
        LIBS qv_gui qv_emulator
        LABELS operation realmachine net GUI NET TIMEOUT 180)
