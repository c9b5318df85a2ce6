qv_test(test_gui_cam_bmpimport SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bmpimport.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_importdialogs.cpp ${CMAKE_CURRENT_LIST_DIR}/test_wizplanen.cpp
        LABELS cam GUI TIMEOUT 120)
