# The firmware update dialog, driven without a person and without network.
qv_test(test_gui_driver_vantuupdate SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_vantuupdate.cpp LABELS driver GUI
        TIMEOUT 120)
