qv_test(test_gui_panels_guiparameters SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_guiparameters.cpp LABELS panels GUI)
qv_test(test_gui_panels_widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_led.cpp ${CMAKE_CURRENT_LIST_DIR}/test_messagelist.cpp ${CMAKE_CURRENT_LIST_DIR}/test_recentfiles.cpp LABELS panels GUI)
qv_test(test_gui_panels_handler SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_guihandler.cpp LABELS panels GUI)
qv_test(test_gui_panels_coorddialog SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_coorddialog.cpp LABELS panels GUI)
