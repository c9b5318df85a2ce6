# The main window in demo mode, driven through its own handlers.
qv_test(test_gui_mainframe_demo
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_demo.cpp
                ${CMAKE_SOURCE_DIR}/tests/sim/simenv.cpp
                ${CMAKE_SOURCE_DIR}/tests/common/machineenv.cpp
        LABELS mainwindow GUI TIMEOUT 240)
