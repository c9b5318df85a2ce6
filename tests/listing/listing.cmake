# The lexer of the program views (no display needed).
qv_test(test_listing_lexer SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_gcodelexer.cpp LIBS qv_gui LABELS unit listing operation)
