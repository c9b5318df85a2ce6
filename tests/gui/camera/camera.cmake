# The camera module on the fake V4L2 device layer: records and their keys in
# "GuiSettings.txt", the picture processing, the camera object with its views
# and the image panel under the test's X server.
qv_test(test_gui_camera SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_camrecords.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_processimage.cpp ${CMAKE_CURRENT_LIST_DIR}/test_videocam.cpp
        ${CMAKE_CURRENT_LIST_DIR}/camtestutil.cpp ${CMAKE_CURRENT_LIST_DIR}/../../common/fakevideodevice.cpp
        LABELS camera GUI TIMEOUT 120)
