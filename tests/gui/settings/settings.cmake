# The setup and settings dialogs under the test's X server, and the
# predefined parameter sets the program ships.
qv_test(test_settings_predefinedsets SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_predefinedsets.cpp
        LABELS settings unit)
qv_test(test_gui_settings_treefile SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_treefiledialog.cpp LABELS settings GUI
        TIMEOUT 120)
qv_test(test_gui_settings_trajectory SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_trajectorydialog.cpp
        LABELS settings tools GUI TIMEOUT 120)
qv_test(test_gui_settings_gui SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_guisettings.cpp LABELS settings platform GUI
        TIMEOUT 120)
qv_test(test_gui_settings_texteditor SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_texteditor.cpp LABELS settings GUI
        TIMEOUT 120)
# The set-up and calibration dialogs.
qv_test(test_gui_settings_setup SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_setupdialogs.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_drivecalc.cpp ${CMAKE_CURRENT_LIST_DIR}/test_calibpwm.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_spindlemap.cpp ${CMAKE_SOURCE_DIR}/tests/config/locale_helper.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_modbusdialog.cpp
        LABELS setup settings GUI
        TIMEOUT 120)
