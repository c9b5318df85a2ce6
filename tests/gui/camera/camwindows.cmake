# The camera windows: the press-and-hold Z jog without a window; the camera
# display window, the set-up dialog and the main window's camera commands in
# demo mode on the fake video device layer.
qv_test(test_gui_camera_windows
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_camjoghold.cpp
                ${CMAKE_SOURCE_DIR}/tests/gui/mainframe/test_mainframe_camera.cpp
                ${CMAKE_SOURCE_DIR}/tests/common/fakevideodevice.cpp
                ${CMAKE_SOURCE_DIR}/tests/sim/simenv.cpp
                ${CMAKE_SOURCE_DIR}/tests/common/machineenv.cpp
        LABELS camera gui mainwindow GUI TIMEOUT 240)
