qv_test(test_gui_machine_widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_widgets.cpp LABELS machine GUI)
qv_test(test_gui_machine_parafiledialog SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_parafiledialog.cpp LABELS machine GUI TIMEOUT 120)
qv_test(test_gui_machine_macrodialog SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_macrodialog.cpp LABELS machine GUI TIMEOUT 120)
