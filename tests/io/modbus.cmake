qv_test(test_io_modbus SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_modbus.cpp ${CMAKE_SOURCE_DIR}/tools/emulator/modbus_device.cpp
        LIBS qv_io qv_driver qv_machine qv_motion qv_realmachine qv_config qv_platform LABELS unit io)
