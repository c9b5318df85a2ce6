qv_test(test_rc_pendants SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pendants.cpp LABELS input)
qv_test(test_rc_hidreader SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_hidreader.cpp LABELS input TIMEOUT 120)
qv_test(test_rc_uhid SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_uhid.cpp LABELS input TIMEOUT 120)
