qv_test(test_gui_app_language SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_languagechooser.cpp
        ${CMAKE_CURRENT_LIST_DIR}/../../config/mofile.cpp LABELS config GUI)

# Starts the built program (in an empty network namespace of its own) and
# drives it through its windows.
find_package(X11 REQUIRED)
qv_test(test_gui_app_run SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_apprun.cpp LABELS config GUI
        LIBS qv_gui X11::X11 X11::Xtst TIMEOUT 400)
target_compile_definitions(test_gui_app_run PRIVATE QV_PROGRAM="$<TARGET_FILE:quorvane2>")
add_dependencies(test_gui_app_run quorvane2)
# The first start's windows and the predefined parameter sets.
qv_test(test_gui_app_firststart SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_firststart.cpp
        ${CMAKE_SOURCE_DIR}/tests/common/machineenv.cpp LABELS config mainwindow GUI)
# The banner window, and the end of the running modal windows on a
# termination request.
qv_test(test_gui_app_splash SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_splash.cpp
        ${CMAKE_CURRENT_LIST_DIR}/test_endmodal.cpp LABELS config GUI)

# cmake --install lays the program out in the usual places.
add_test(NAME app_install COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/install_check.sh ${CMAKE_BINARY_DIR})
set_tests_properties(app_install PROPERTIES LABELS "config;mainwindow")
