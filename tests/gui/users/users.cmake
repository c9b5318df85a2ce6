qv_test(test_gui_users_store SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_userstore.cpp LABELS users GUI TIMEOUT 120)
qv_test(test_gui_users_dialogs SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_userdialogs.cpp LABELS users GUI TIMEOUT 120)
