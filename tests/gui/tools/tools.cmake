# The tool management dialogs under the test's X server, and the export file
# without a display.
qv_test(test_tools_listexport SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_toollistexport.cpp LABELS tools unit
        LIBS qv_gui)
qv_test(test_gui_tools_dialogs
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tooldialogs.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_toolnumberchange.cpp
                ${CMAKE_SOURCE_DIR}/tests/realmachine/rmtest.cpp
                ${CMAKE_SOURCE_DIR}/tests/common/machineenv.cpp
        LABELS tools GUI TIMEOUT 120)
