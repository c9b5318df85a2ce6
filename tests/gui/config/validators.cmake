qv_test(test_gui_config_validators SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_validators.cpp ${CMAKE_CURRENT_LIST_DIR}/../../config/locale_helper.cpp
        LABELS config GUI LIBS qv_gui_widgets qv_config qv_platform)
