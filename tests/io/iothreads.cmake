qv_test(test_io_threads SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_iothreads.cpp ${CMAKE_SOURCE_DIR}/tools/emulator/modbus_device.cpp
        LABELS unit io)
