qv_test(test_machine_errors SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_errors.cpp LABELS unit machine)
