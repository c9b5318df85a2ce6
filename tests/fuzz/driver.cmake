# Reply decoding of the controller link: any bytes as a captured frame.
qv_fuzzer(driver SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_driver.cpp LIBS qv_driver qv_config qv_platform)
