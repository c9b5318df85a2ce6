# CAM import: the post-processor's entity model, words, ramps and writer, the
# DXF and SmartWOP filters and the horseshoe template import.
qv_test(test_cam_model SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_model.cpp LABELS unit cam)
qv_test(test_cam_words SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_words.cpp
        ${CMAKE_SOURCE_DIR}/tests/config/locale_helper.cpp LABELS unit cam)
qv_test(test_cam_writer SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_writer.cpp
        ${CMAKE_SOURCE_DIR}/tests/config/locale_helper.cpp LABELS unit cam)
qv_test(test_cam_import SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_import.cpp LABELS unit cam)
