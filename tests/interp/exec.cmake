# Program execution: the execution loop, G, M and L codes, moves,
# sub-programs and macros, prompts and logs, and the NC corpus.
qv_test(test_interp_execloop SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_execloop.cpp LABELS unit interp)
qv_test(test_interp_gcodes SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_gcodes.cpp LABELS unit interp)
qv_test(test_interp_moves SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_moves.cpp LABELS unit interp)
qv_test(test_interp_mcodes SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mcodes.cpp LABELS unit interp)
qv_test(test_interp_flow SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_flow.cpp ${CMAKE_CURRENT_LIST_DIR}/test_programvalues.cpp
        LABELS unit interp)
qv_test(test_interp_prompts SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_prompts.cpp LABELS unit interp)
qv_test(test_interp_localvars SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_localvars.cpp LABELS unit interp)
qv_test(test_interp_corpus SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_corpus.cpp LABELS unit interp)
qv_test(test_interp_execrandom SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_execrandom.cpp LABELS unit interp)
