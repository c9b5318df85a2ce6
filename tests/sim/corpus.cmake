# The NC corpus of the interpreter run on the simulated machine.
qv_test(test_sim_corpus SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sim_corpus.cpp LABELS unit sim TIMEOUT 300)
