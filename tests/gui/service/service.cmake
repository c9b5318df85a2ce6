qv_test(test_gui_service_support SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_support.cpp LABELS panels GUI TIMEOUT 120)
# The update against a real FTP server on loopback, inside a network
# namespace of its own.
qv_test(test_net_progupdate SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_progupdate.cpp LABELS panels net NET GUI TIMEOUT 180)
