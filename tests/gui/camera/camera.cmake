# The camera module on the fake V4L2 device layer: records and their keys in
# "GuiSettings.txt", the picture processing, the camera object with its views
# and the image panel under the test's X server; the press-and-hold Z jog
# without a window; the camera display window, the set-up dialog and the main
# window's camera commands in demo mode.
qv_test(test_gui_camera SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_camrecords.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_processimage.cpp ${CMAKE_CURRENT_LIST_DIR}/test_videocam.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_camjoghold.cpp
        ${CMAKE_SOURCE_DIR}/tests/gui/mainframe/test_mainframe_camera.cpp
        ${CMAKE_CURRENT_LIST_DIR}/camtestutil.cpp ${CMAKE_SOURCE_DIR}/tests/common/fakevideodevice.cpp
        ${CMAKE_SOURCE_DIR}/tests/sim/simenv.cpp ${CMAKE_SOURCE_DIR}/tests/common/machineenv.cpp
        LABELS camera mainwindow GUI TIMEOUT 240)
