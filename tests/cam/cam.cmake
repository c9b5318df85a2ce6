# CAM import: the post-processor's entity model, words, ramps and writer (and
# the programs of the facing wizard and the hot-wire cut), the DXF and
# SmartWOP filters and the horseshoe template import.
qv_test(test_cam_model SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_model.cpp LABELS unit cam)
qv_test(test_cam_words SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_words.cpp
        ${CMAKE_SOURCE_DIR}/tests/config/locale_helper.cpp LABELS unit cam)
qv_test(test_cam_writer SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_writer.cpp ${CMAKE_CURRENT_LIST_DIR}/test_facing.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_hotwire.cpp ${CMAKE_SOURCE_DIR}/tests/config/locale_helper.cpp
        ${CMAKE_SOURCE_DIR}/tests/config/mofile.cpp LABELS unit cam)
qv_test(test_cam_import SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_import.cpp ${CMAKE_CURRENT_LIST_DIR}/test_dxfsettings.cpp
        LABELS unit cam)
qv_test(test_cam_hpgl SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_hpgl.cpp ${CMAKE_CURRENT_LIST_DIR}/test_hpglpens.cpp
        ${CMAKE_SOURCE_DIR}/tests/config/locale_helper.cpp LABELS unit cam)
qv_test(test_cam_progfilters SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_progfilters.cpp LABELS unit cam)
qv_test(test_cam_raster SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_raster.cpp
        ${CMAKE_SOURCE_DIR}/tests/config/locale_helper.cpp LABELS unit cam)
qv_test(test_cam_gerber SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_gerber.cpp LABELS unit cam)
qv_test(test_cam_chain SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_chain.cpp LABELS unit cam)
