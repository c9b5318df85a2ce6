qv_test(test_config_folderrights SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_folderrights.cpp LABELS unit config)
