# The platform layers; the camera capture layer on the fake V4L2 device layer
# (no camera needed).
qv_test(test_platform SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_platform.cpp ${CMAKE_CURRENT_LIST_DIR}/test_capturekit.cpp
        ${CMAKE_CURRENT_LIST_DIR}/../common/fakevideodevice.cpp LABELS unit config camera)
