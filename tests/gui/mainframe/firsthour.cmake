# A new user's first hour in demo mode: each predefined parameter set through
# the first start, its macro set, programs run with them; the main window's
# counters, messages and layout as a new user meets them; every menu entry
# and page button tried from a first start; homing and imported drawings
# run on every set.
qv_test(test_gui_mainframe_firsthour
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_firsthour.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_everyentry.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_mainframe_setsrun.cpp
                ${CMAKE_SOURCE_DIR}/tests/sim/simenv.cpp
                ${CMAKE_SOURCE_DIR}/tests/common/machineenv.cpp
        LABELS mainwindow machine GUI TIMEOUT 300 SCREEN 1920x1080x24 SERVER_PER_CASE)
