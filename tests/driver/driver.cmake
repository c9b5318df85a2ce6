# Controller link: frames and records, log ring, timers, send window.
qv_test(test_driver_frames SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_controllerframe.cpp
        LABELS unit driver LIBS qv_driver qv_config qv_platform)
qv_test(test_driver_log SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_driverlog.cpp
        LABELS unit driver LIBS qv_driver qv_config qv_platform)
qv_test(test_driver_clock SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_alarmclock.cpp
        LABELS unit driver LIBS qv_driver qv_config qv_platform)
qv_test(test_driver_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_networkbuffer.cpp
        LABELS unit driver LIBS qv_driver qv_config qv_platform)
qv_test(test_driver_update SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_firmwareupdate.cpp
        LABELS unit driver LIBS qv_driver qv_config qv_platform)
qv_test(test_driver_adapters SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_adapters.cpp
        LABELS unit driver LIBS qv_driver qv_config qv_platform)
