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
# The machine connection at start-up and the close, in a network namespace
# of its own without a controller.
qv_test(test_gui_mainframe_startup
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_startup.cpp
                ${CMAKE_SOURCE_DIR}/tests/sim/simenv.cpp
                ${CMAKE_SOURCE_DIR}/tests/common/machineenv.cpp
        LABELS mainwindow GUI NET TIMEOUT 240)
