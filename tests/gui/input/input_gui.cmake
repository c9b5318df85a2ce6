qv_test(test_gui_input SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_hotkeydialog.cpp ${CMAKE_CURRENT_LIST_DIR}/test_keyfilter.cpp LABELS input GUI TIMEOUT 120)
