# Program text, reader, evaluator, interpreter object and block reader,
# radius compensation and limit geometry.
qv_test(test_interp_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_textindex.cpp LABELS unit interp LIBS qv_interp qv_config)
qv_test(test_interp_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_fileparser.cpp LABELS unit interp LIBS qv_interp qv_config)
qv_test(test_interp_evaluator SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_evaluator.cpp LABELS unit interp)
qv_test(test_interp_limits SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_trajectorylimits.cpp LABELS unit interp)
qv_test(test_interp_radiuscomp SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_radiuscomp.cpp LABELS unit interp)
qv_test(test_interp_blockreader SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_blockreader.cpp LABELS unit interp)
qv_test(test_interp_rangechecks SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_rangechecks.cpp LABELS unit interp)
qv_test(test_interp_tools SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_toolselect.cpp LABELS unit interp)
