# The layer order of the program's code and the core's wxBase-only build.
#
# layers.NoUpwardInclude: no include of src/, driver/, platform/, QuorvRC/
#   or gui/ points to a higher layer (cmake/CheckLayers.cmake).
# layers.CheckFindsUpwardInclude: the same check rejects a sample tree with
#   one upward include.
# layers.CheckFindsGuiCycle / layers.CheckFindsSidewaysInclude: in a sample
#   tree, two GUI folders that include each other are rejected at the edge
#   that points up the GUI's floors, and an include of another folder of the
#   same floor is rejected.
# layers.ReadableTestNames: every test name CTest lists is readable text; a
#   parameter without a printer would put its raw bytes (which change from
#   build to build) into the names.
# layers.CoreBuildsOnWxBase / layers.CoreRejectsWindowHeaders: two probe
#   files compiled with the core's settings; the one that includes a window
#   header must fail.
add_test(NAME layers.NoUpwardInclude
         COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
add_test(NAME layers.CheckFindsUpwardInclude
         COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_LIST_DIR}/upward -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
add_test(NAME layers.CheckFindsGuiCycle
         COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_LIST_DIR}/guicycle -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
add_test(NAME layers.CheckFindsSidewaysInclude
         COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_LIST_DIR}/guicycle -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
set_tests_properties(layers.NoUpwardInclude PROPERTIES LABELS "unit;layers")
set_tests_properties(layers.CheckFindsSidewaysInclude PROPERTIES LABELS "unit;layers"
  PASS_REGULAR_EXPRESSION "gui/listing/programview.h: sideways include \"gui/panels/statuspanel.h\" \\(gui/listing -> gui/panels, one floor\\)")
set_tests_properties(layers.CheckFindsGuiCycle PROPERTIES LABELS "unit;layers"
  PASS_REGULAR_EXPRESSION "gui/panels/statuspanel.h: upward include \"gui/config/settingspage.h\" \\(gui/panels -> gui/config\\)")
set_tests_properties(layers.CheckFindsUpwardInclude PROPERTIES LABELS "unit;layers"
  PASS_REGULAR_EXPRESSION "src/config/lowlevel.h: upward include \"motion/highlevel.h\" \\(config -> motion\\)")

add_library(qv_probe_core_base OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/probe_base.cpp)
add_library(qv_probe_core_window OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/probe_window.cpp)
qv_core_settings(qv_probe_core_base)
qv_core_settings(qv_probe_core_window)
add_test(NAME layers.CoreBuildsOnWxBase
         COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target qv_probe_core_base)
add_test(NAME layers.CoreRejectsWindowHeaders
         COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target qv_probe_core_window)
# Both run the build tool in the build folder: one at a time.
set_tests_properties(layers.CoreBuildsOnWxBase PROPERTIES LABELS "unit;layers" RESOURCE_LOCK qv_build_dir)
set_tests_properties(layers.CoreRejectsWindowHeaders PROPERTIES LABELS "unit;layers" RESOURCE_LOCK qv_build_dir
  PASS_REGULAR_EXPRESSION "FAILED: [^\n]*probe_window\\.cpp\\.o")

add_test(NAME layers.ReadableTestNames COMMAND ${CMAKE_CTEST_COMMAND} -N WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(layers.ReadableTestNames PROPERTIES LABELS "unit;layers"
  FAIL_REGULAR_EXPRESSION "-byte object <")
