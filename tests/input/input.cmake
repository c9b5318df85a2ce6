qv_test(test_input_hotkeys SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_hotkeys.cpp LABELS input)
qv_test(test_input_handset SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_handset.cpp LABELS input)
qv_test(test_input_handset_machine
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_handset_machine.cpp ${CMAKE_SOURCE_DIR}/tests/realmachine/rmtest.cpp
        LABELS input realmachine)
