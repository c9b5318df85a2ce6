# The run state and the pure models of the operation dialogs (no display).
qv_test(test_operation_models
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_prgexecstate.cpp
                ${CMAKE_CURRENT_LIST_DIR}/test_operationmodels.cpp
        LIBS qv_gui LABELS unit operation)
