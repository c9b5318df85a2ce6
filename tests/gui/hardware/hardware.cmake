# The controller hardware selection: its list rules without a display, the
# dialogs under the test's X server, and the selection against the module
# emulator on a veth pair in namespaces of their own.
qv_test(test_hardware_lists SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_hardwarelists.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_moduletestlogic.cpp ${CMAKE_CURRENT_LIST_DIR}/test_ioassignlists.cpp
        LABELS hardware configdialog unit
        LIBS qv_gui)
qv_test(test_gui_hardware_dialogs SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_hardwaredialogs.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_moduletestdialogs.cpp LABELS hardware GUI
        TIMEOUT 120)
qv_test(test_net_gui_hardware
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_net_hardwaredialog.cpp ${CMAKE_CURRENT_LIST_DIR}/test_net_moduletests.cpp
        ${CMAKE_SOURCE_DIR}/tests/net/nethelper.cpp
        LABELS hardware net GUI NET LIBS qv_gui qv_emulator TIMEOUT 240)
# ... and the emulator program as a manual test starts it.
add_dependencies(test_net_gui_hardware quorv_emulator)
# The PWM output test with a recording back end under the test's X server.
qv_test(test_gui_hardware_testpwm SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_testpwmdialog.cpp LABELS hardware GUI
        TIMEOUT 120)
