qv_test(test_users_passwordhash SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_passwordhash.cpp LABELS users)
