qv_test(test_gui_configdialog SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_configdialog.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_ioassigndialog.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_configrows_general.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_configrows_io.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_configpages.cpp
        LABELS configdialog config GUI TIMEOUT 180)
