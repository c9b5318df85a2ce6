qv_test(test_config_language SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_language.cpp ${CMAKE_CURRENT_LIST_DIR}/mofile.cpp
        LABELS unit config)
