qv_test(test_gui_panels_guiparameters SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_guiparameters.cpp LABELS panels GUI)
