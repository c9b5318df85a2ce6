qv_test(test_gui_listing SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_richtextdisplay.cpp ${CMAKE_CURRENT_LIST_DIR}/test_textdisplay.cpp LABELS listing operation GUI TIMEOUT 120)
