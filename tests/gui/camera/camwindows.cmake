# The camera windows: the press-and-hold Z jog without a window; the camera
# display window and the set-up dialog on the fake capture device; the main
# window's camera commands in demo mode.
qv_test(test_gui_camera_windows
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_camjoghold.cpp
        LABELS camera gui mainwindow GUI TIMEOUT 240)
