# The main window in demo mode, driven through its own handlers.
qv_test(test_gui_mainframe_demo
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_demo.cpp
                ${CMAKE_SOURCE_DIR}/tests/sim/simenv.cpp
                ${CMAKE_SOURCE_DIR}/tests/common/machineenv.cpp
        LABELS mainwindow GUI TIMEOUT 240)
# The main window on the real machine against the module emulator on a veth
# pair.
qv_test(test_gui_mainframe_net
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_net.cpp
                ${CMAKE_SOURCE_DIR}/tests/realmachine/rmtest.cpp
                ${CMAKE_SOURCE_DIR}/tests/realmachine/netsetup.cpp
                ${CMAKE_SOURCE_DIR}/tests/net/nethelper.cpp
                ${CMAKE_SOURCE_DIR}/tests/common/machineenv.cpp
        LIBS qv_gui qv_emulator
        LABELS mainwindow realmachine net GUI NET TIMEOUT 180)
# The main window's periphery in demo mode: pendant and hot-key events,
# rights, tool change; the pure rights table without a window.
qv_test(test_gui_mainframe_periph
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_periph.cpp
                ${CMAKE_SOURCE_DIR}/tests/sim/simenv.cpp
                ${CMAKE_SOURCE_DIR}/tests/common/machineenv.cpp
        LABELS mainwindow GUI TIMEOUT 240)
# The output list of the main window switching outputs of the module
# emulator on a veth pair.
qv_test(test_gui_mainframe_periph_net
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_periph_net.cpp
                ${CMAKE_SOURCE_DIR}/tests/realmachine/rmtest.cpp
                ${CMAKE_SOURCE_DIR}/tests/realmachine/netsetup.cpp
                ${CMAKE_SOURCE_DIR}/tests/net/nethelper.cpp
                ${CMAKE_SOURCE_DIR}/tests/common/machineenv.cpp
        LIBS qv_gui qv_emulator
        LABELS mainwindow realmachine net GUI NET TIMEOUT 180)
