# The I/O mapping against the module emulator (tests/net/netns_run.sh).
qv_test(test_net_io
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_net_io.cpp ${CMAKE_SOURCE_DIR}/tests/net/nethelper.cpp
        LABELS io net NET LIBS qv_core qv_emulator TIMEOUT 180)
