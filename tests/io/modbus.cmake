qv_test(test_io_modbus SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_modbus.cpp ${CMAKE_CURRENT_LIST_DIR}/test_modbusedit.cpp
        ${CMAKE_SOURCE_DIR}/tools/emulator/modbus_device.cpp
        LABELS unit io setup)
