# What the frame tests share: the simulated machine for demo mode, the
# module emulator's network set-up for the real machine.
set(QV_FRAME_DEMO_SOURCES
    ${CMAKE_SOURCE_DIR}/tests/sim/simenv.cpp
    ${CMAKE_SOURCE_DIR}/tests/common/machineenv.cpp)
set(QV_FRAME_NET_SOURCES
    ${CMAKE_SOURCE_DIR}/tests/realmachine/rmtest.cpp
    ${CMAKE_SOURCE_DIR}/tests/realmachine/netsetup.cpp
    ${CMAKE_SOURCE_DIR}/tests/net/nethelper.cpp
    ${CMAKE_SOURCE_DIR}/tests/common/machineenv.cpp)
# The main window in demo mode, driven through its own handlers.
qv_test(test_gui_mainframe_demo
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_demo.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_config.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_import.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_wizard.cpp
                ${QV_FRAME_DEMO_SOURCES}
        LABELS mainwindow configdialog cam GUI TIMEOUT 240)
# The main window on the real machine against the module emulator on a veth
# pair.
qv_test(test_gui_mainframe_net
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_net.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_config_net.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_modbus_net.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_firsthour_net.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_camera_net.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_firstconnect_net.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_texts_net.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_gate_net.cpp
                ${CMAKE_SOURCE_DIR}/tests/common/netframe.cpp
                ${CMAKE_SOURCE_DIR}/tests/common/fakevideodevice.cpp
                ${QV_FRAME_NET_SOURCES}
        LIBS qv_gui qv_emulator
        LABELS mainwindow realmachine net configdialog setup camera GUI NET TIMEOUT 180)
# The machine connection at start-up and the close (also under a dialog, an
# import or a run, and at its bound), in a network namespace of its own
# without a controller.
qv_test(test_gui_mainframe_startup
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_startup.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_close.cpp
                ${CMAKE_SOURCE_DIR}/tests/sim/simenv.cpp
                ${CMAKE_SOURCE_DIR}/tests/common/machineenv.cpp
        LABELS mainwindow GUI NET TIMEOUT 240)
# Manual actions of the main window: the rules without a window, then
# jogging, homing, overrides, spindle and coolant buttons, MDI and direct
# moves driven through the frame in demo mode and against the module
# emulator; every shipped set's spindle and coolant outputs on the emulator.
qv_test(test_mainframe_motionlogic
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_motionlogic.cpp
        LIBS qv_gui
        LABELS mainwindow gui)
qv_test(test_gui_mainframe_motion
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_motion.cpp
                ${QV_FRAME_DEMO_SOURCES}
        LABELS mainwindow GUI TIMEOUT 240)
qv_test(test_gui_mainframe_motion_net
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_motion_net.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_outputs_net.cpp
                ${QV_FRAME_NET_SOURCES}
        LIBS qv_gui qv_emulator
        LABELS mainwindow realmachine net GUI NET TIMEOUT 180)
# The main window's periphery in demo mode: pendant and hot-key events,
# rights, tool change; the pure rights table without a window.
qv_test(test_gui_mainframe_periph
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_periph.cpp
                ${QV_FRAME_DEMO_SOURCES}
        LABELS mainwindow GUI TIMEOUT 240)
# The output list of the main window switching outputs of the module
# emulator on a veth pair; the PWM calibration driving the module's PWM word.
qv_test(test_gui_mainframe_periph_net
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_periph_net.cpp
                ${QV_FRAME_NET_SOURCES}
        LIBS qv_gui qv_emulator
        LABELS mainwindow realmachine net setup GUI NET TIMEOUT 180)
# The pages: controls, registry, status displays, coordinate displays and
# work offsets in demo mode; the status decisions and the gate's table
# without a window.
qv_test(test_gui_mainframe_pages
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_pages.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_cuttexts.cpp
                ${QV_FRAME_DEMO_SOURCES}
        LABELS mainwindow GUI TIMEOUT 240)
qv_test(test_mainframe_statuslogic
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_statuslogic.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_gatetable.cpp
        LIBS qv_gui
        LABELS mainwindow gui)
# The 3-D preview on the Program page in demo mode (GL read-back).
qv_test(test_gui_mainframe_preview
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_preview.cpp
                ${QV_FRAME_DEMO_SOURCES}
        LABELS mainwindow preview GUI TIMEOUT 240)
# Rights, page guard, soft limits and the machine-type adaptation of the
# main window in demo mode; screenshots of every page in every machine type;
# the settings commands with their dialogs.
qv_test(test_gui_mainframe_rights
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_rights.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_settings.cpp
                ${CMAKE_SOURCE_DIR}/tests/config/mofile.cpp
                ${QV_FRAME_DEMO_SOURCES}
        LABELS mainwindow setup GUI TIMEOUT 240)
# The smaller input bindings and the statistics counters of the main window
# in demo mode: line choice during a run, the choices' wheel, the message
# menu, the "Reset" buttons, "Edit program" and a missing tool change macro.
qv_test(test_gui_mainframe_input
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_input.cpp
                ${QV_FRAME_DEMO_SOURCES}
        LIBS qv_gui X11::Xtst
        LABELS mainwindow GUI TIMEOUT 240)
# Follow-ups of the main window in demo mode: soft limits at the end of a
# homing, "Edit program" and "Rewind" after a user change, jog and start
# enabling by the program state, the Jog/Setup page fitting the window.
qv_test(test_gui_mainframe_followups
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_followups.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_calib.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_modbus.cpp
                ${QV_FRAME_DEMO_SOURCES}
        LABELS mainwindow setup GUI TIMEOUT 240)
# Program commands of the main window in demo mode: start variables, line
# choice and rewind, error marks, closing a program, the offsets used, the
# program filters at the load, the hot-key start and the prompt's limits;
# the gate between the window and the machine.
qv_test(test_gui_mainframe_run
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_run.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_rebuild.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_gate.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_runtexts.cpp
                ${CMAKE_SOURCE_DIR}/tests/config/mofile.cpp
                ${QV_FRAME_DEMO_SOURCES}
        LABELS mainwindow GUI TIMEOUT 240)
# "Check for Updates" of the main window in demo mode against the FTP update
# server on loopback, in a network namespace of its own.
qv_test(test_gui_mainframe_update_net
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_update_net.cpp
                ${QV_FRAME_DEMO_SOURCES}
        LABELS mainwindow net GUI NET TIMEOUT 180)
