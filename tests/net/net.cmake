# Controller link on a veth pair between two network namespaces of their own
# (tests/net/netns_run.sh), against the module emulator.
qv_test(test_net_driver
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_net_driver.cpp ${CMAKE_CURRENT_LIST_DIR}/test_net_emulator.cpp
                ${CMAKE_CURRENT_LIST_DIR}/nethelper.cpp
        LABELS driver net NET LIBS qv_driver qv_config qv_platform qv_emulator TIMEOUT 120)
qv_test(test_net_update
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_net_update.cpp ${CMAKE_CURRENT_LIST_DIR}/nethelper.cpp
        LABELS driver net NET LIBS qv_driver qv_config qv_platform qv_emulator TIMEOUT 120)
# The emulator program itself, started by a case of test_net_driver.
add_dependencies(test_net_driver quorv_emulator)
target_compile_definitions(test_net_driver PRIVATE QV_EMULATOR_PROGRAM="$<TARGET_FILE:quorv_emulator>")
