# Build helpers shared by every folder of the tree.
#
# Core folders (src/<name>, driver, QuorvRC, platform) become static libraries
# built from the *.cpp files of their folder; they see wxBase only
# (wxUSE_GUI=0: a window header does not compile there).  GUI folders
# (gui/<name>) become static libraries built against the full wx GTK port.
# The core libraries form layers (QV_LAYERS, lowest first): each links the
# one below it and so everything below, never anything above; consumers
# link the target qv_core, which brings them all.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# --- wxWidgets -------------------------------------------------------------
find_program(WX_CONFIG wx-config REQUIRED)
function(_qv_wx_flags out_cflags out_libs libs)
  execute_process(COMMAND ${WX_CONFIG} --cxxflags ${libs} OUTPUT_VARIABLE _c OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${WX_CONFIG} --libs ${libs} OUTPUT_VARIABLE _l OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(_c UNIX_COMMAND "${_c}")
  separate_arguments(_l UNIX_COMMAND "${_l}")
  set(${out_cflags} ${_c} PARENT_SCOPE)
  set(${out_libs} ${_l} PARENT_SCOPE)
endfunction()

_qv_wx_flags(_wxb_c _wxb_l "base,net")
add_library(qv_wxbase INTERFACE)
target_compile_options(qv_wxbase INTERFACE ${_wxb_c})
target_link_libraries(qv_wxbase INTERFACE ${_wxb_l})

_qv_wx_flags(_wxg_c _wxg_l "gl,stc,aui,html,core,base,net")
add_library(qv_wxgui INTERFACE)
target_compile_options(qv_wxgui INTERFACE ${_wxg_c})
target_link_libraries(qv_wxgui INTERFACE ${_wxg_l})

# --- other system libraries ------------------------------------------------
find_library(PCAP_LIBRARY pcap REQUIRED)
find_library(ALGLIB_LIBRARY alglib REQUIRED)
find_library(DXFLIB_LIBRARY dxflib REQUIRED)
pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(OpenGL)

add_library(qv_extlibs INTERFACE)
target_include_directories(qv_extlibs INTERFACE /usr/include/libalglib /usr/include/dxflib)
target_link_libraries(qv_extlibs INTERFACE ${PCAP_LIBRARY} ${ALGLIB_LIBRARY} ${DXFLIB_LIBRARY}
                      PkgConfig::HIDAPI PkgConfig::SODIUM Threads::Threads rt)

# --- common compile settings -----------------------------------------------
add_library(qv_flags INTERFACE)
target_include_directories(qv_flags INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
target_compile_options(qv_flags INTERFACE -Wall -Wextra)
target_compile_definitions(qv_flags INTERFACE QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
if(QV_TSAN)
  target_compile_options(qv_flags INTERFACE -fsanitize=thread -g)
  target_link_options(qv_flags INTERFACE -fsanitize=thread)
endif()
if(QV_ASAN)
  # GCC 12 warns of the standard library's own code (std::regex's
  # std::function members, <bit>) once it is instrumented: flow warnings the
  # plain build does not give, so they stay on there.
  target_compile_options(qv_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -g
                         -Wno-maybe-uninitialized -Wno-array-bounds)
  target_link_options(qv_flags INTERFACE -fsanitize=address,undefined)
endif()
if(QV_FUZZ)
  # Line tables are all a sanitizer report needs (file, line, function).
  target_compile_options(qv_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -gline-tables-only)
  target_link_options(qv_flags INTERFACE -fsanitize=address,undefined)
endif()

# The core's layer order, lowest first (cmake/CheckLayers.cmake checks the
# includes against the same order, with gui on top).  A core library that is
# not listed sits on top of them all.
set(QV_LAYERS qv_platform qv_config qv_users qv_machine qv_driver qv_io qv_motion qv_interp qv_realmachine qv_rc)

# The GUI's floors (cmake/GuiFloors.cmake): each GUI library links the
# libraries of the floor below it; a GUI folder without a floor is an error.
include(${CMAKE_CURRENT_LIST_DIR}/GuiFloors.cmake)

# Settings of code that is part of the core: wxBase only.  Private, so that
# the GUI code that links the core keeps the full toolkit.
add_library(qv_core_only INTERFACE)
target_compile_definitions(qv_core_only INTERFACE wxUSE_GUI=0)

# qv_core_settings(<target>): build <target> as core code.
function(qv_core_settings target)
  target_link_libraries(${target} PRIVATE qv_flags qv_wxbase qv_extlibs qv_core_only)
endfunction()

# --- precompiled headers -----------------------------------------------------
# One PCH for the core (wxBase) and one for the GUI; every target of a kind
# reuses it, so a clean build compiles each only once.
if(QV_PCH)
  add_library(qv_pch_core STATIC ${CMAKE_SOURCE_DIR}/cmake/pch_dummy.cpp)
  target_link_libraries(qv_pch_core PUBLIC qv_flags qv_wxbase qv_extlibs PRIVATE qv_core_only)
  target_precompile_headers(qv_pch_core PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch_core.h)
  if(NOT QV_FUZZ)
    add_library(qv_pch_gui STATIC ${CMAKE_SOURCE_DIR}/cmake/pch_dummy.cpp)
    target_link_libraries(qv_pch_gui PUBLIC qv_flags qv_wxgui qv_extlibs)
    target_precompile_headers(qv_pch_gui PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch_gui.h)
  endif()
endif()

function(_qv_use_pch target kind)
  if(QV_PCH)
    target_precompile_headers(${target} REUSE_FROM qv_pch_${kind})
  endif()
endfunction()

set_property(GLOBAL PROPERTY QV_CORE_LIBS "")
set_property(GLOBAL PROPERTY QV_GUI_LIBS "")

# _qv_library(<target> <core|gui> [SOURCES ...]): a static library of the
# given kind from SOURCES, or from the *.cpp files of the calling folder.
function(_qv_library target kind)
  cmake_parse_arguments(A "" "" "SOURCES" ${ARGN})
  if(A_SOURCES)
    set(_srcs ${A_SOURCES})
  else()
    file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT _srcs)
    set(_srcs ${CMAKE_SOURCE_DIR}/cmake/pch_dummy.cpp)
  endif()
  add_library(${target} STATIC ${_srcs})
  if(kind STREQUAL "gui")
    target_link_libraries(${target} PUBLIC qv_flags qv_wxgui qv_extlibs)
    set_property(GLOBAL APPEND PROPERTY QV_GUI_LIBS ${target})
  else()
    target_link_libraries(${target} PUBLIC qv_flags qv_wxbase qv_extlibs PRIVATE qv_core_only)
    set_property(GLOBAL APPEND PROPERTY QV_CORE_LIBS ${target})
  endif()
  _qv_use_pch(${target} ${kind})
endfunction()

# qv_core_library(<target> [SOURCES ...]): a core library (wxBase only).
function(qv_core_library target)
  _qv_library(${target} core ${ARGN})
endfunction()

# qv_gui_library(<target> [SOURCES ...]): a GUI library.  GUI code may use
# the core; the core never uses the GUI.
function(qv_gui_library target)
  _qv_library(${target} gui ${ARGN})
endfunction()

# qv_library_per_folder(<core|gui> <prefix>): every sub-folder of the calling
# folder becomes one library <prefix><folder> from its *.cpp files; a folder
# that needs more brings a CMakeLists.txt of its own.
function(qv_library_per_folder kind prefix)
  file(GLOB _dirs LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _dirs)
  foreach(_d ${_dirs})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_d})
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_d}/CMakeLists.txt)
        add_subdirectory(${_d})
      else()
        file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_d}/*.cpp)
        if(_srcs)
          _qv_library(${prefix}${_d} ${kind} SOURCES ${_srcs})
        endif()
      endif()
    endif()
  endforeach()
endfunction()

# Called once every folder has been added: each core library links the layer
# below it, each GUI library the floor below it; qv_core brings all core
# libraries, qv_gui all GUI libraries on top of it.
function(qv_finish_core)
  get_property(_core GLOBAL PROPERTY QV_CORE_LIBS)
  set(_below "")
  foreach(_t ${QV_LAYERS})
    if(TARGET ${_t})
      if(_below)
        target_link_libraries(${_t} PUBLIC ${_below})
      endif()
      set(_below ${_t})
    endif()
  endforeach()
  foreach(_t ${_core})
    if(NOT _t IN_LIST QV_LAYERS)
      target_link_libraries(${_t} PUBLIC ${_below})
    endif()
  endforeach()
  add_library(qv_core INTERFACE)
  target_link_libraries(qv_core INTERFACE ${_core} qv_flags qv_wxbase qv_extlibs)
  if(NOT QV_FUZZ)
    get_property(_gui GLOBAL PROPERTY QV_GUI_LIBS)
    set(_floored "")
    set(_gbelow qv_core)
    foreach(_floor ${QV_GUI_FLOORS})
      string(REPLACE "," ";" _names "${_floor}")
      set(_here "")
      foreach(_n ${_names})
        if(TARGET qv_gui_${_n})
          target_link_libraries(qv_gui_${_n} PUBLIC ${_gbelow})
          list(APPEND _here qv_gui_${_n})
          list(APPEND _floored qv_gui_${_n})
        endif()
      endforeach()
      if(_here)
        set(_gbelow ${_here})
      endif()
    endforeach()
    foreach(_t ${_gui})
      if(NOT _t IN_LIST _floored)
        message(FATAL_ERROR "GUI library ${_t} has no floor: add its folder to cmake/GuiFloors.cmake")
      endif()
    endforeach()
    add_library(qv_gui INTERFACE)
    target_link_libraries(qv_gui INTERFACE ${_gbelow} qv_wxgui qv_core)
    if(TARGET quorvane2)
      target_link_libraries(quorvane2 PRIVATE qv_gui)
    endif()
  endif()
endfunction()

# --- tests -------------------------------------------------------------------
# Test code is built for a short build: in RelWithDebInfo at -O1 and (unless
# full debug information or a sanitizer is asked for) without debug
# information of its own; test programs are linked by gold, without the
# libraries' debug information.  The code under test keeps its own flags.
add_library(qv_test_flags INTERFACE)
# What the tests make once per build tree and share (a compiled locale).
target_compile_definitions(qv_test_flags INTERFACE QV_TEST_CACHE_DIR="${CMAKE_BINARY_DIR}/tests/cache")
set(_qv_test_lean OFF)
if(NOT QV_FULL_DEBUG_INFO AND NOT QV_ASAN AND NOT QV_TSAN AND NOT QV_FUZZ)
  set(_qv_test_lean ON)
endif()
target_compile_options(qv_test_flags INTERFACE $<$<CONFIG:RelWithDebInfo>:-O1>)
if(_qv_test_lean)
  target_compile_options(qv_test_flags INTERFACE $<$<CONFIG:RelWithDebInfo>:-g0>)
  target_link_options(qv_test_flags INTERFACE $<$<CONFIG:RelWithDebInfo>:-Wl,--strip-debug>)
endif()
if(NOT QV_FUZZ)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=gold QV_HAVE_GOLD)
  if(QV_HAVE_GOLD)
    target_link_options(qv_test_flags INTERFACE -fuse-ld=gold)
  endif()
endif()

# _qv_test_helper(<out> <kind> <source> <libs...>): a helper source that is no
# test file of its own (a fixture, an environment, a test peer) is compiled
# once into an object library that every test program using it links, instead
# of once per program.
function(_qv_test_helper out kind src)
  get_filename_component(_abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  string(MD5 _key "${kind};${_abs};${ARGN}")
  string(SUBSTRING ${_key} 0 12 _key)
  set(_t qv_testobj_${_key})
  if(NOT TARGET ${_t})
    add_library(${_t} OBJECT ${_abs})
    if(kind STREQUAL "gui")
      target_link_libraries(${_t} PRIVATE qv_test_flags qv_test_gui_main ${ARGN} qv_wxgui GTest::gtest GTest::gmock)
    else()
      target_link_libraries(${_t} PRIVATE qv_test_flags qv_test_core_main ${ARGN} GTest::gtest GTest::gmock)
    endif()
    if(QV_PCH)
      target_precompile_headers(${_t} REUSE_FROM qv_pch_test_${kind})
    endif()
  endif()
  set(${out} ${_t} PARENT_SCOPE)
endfunction()

# qv_test(<name> SOURCES ... [LIBS ...] LABELS ... [GUI] [NET] [TIMEOUT s]
#         [SCREEN <width>x<height>x<depth>] [SERVER_PER_CASE])
#   One GoogleTest executable registered test by test with CTest.
#   LIBS defaults to qv_core (qv_gui with GUI).  GUI tests get a wx
#   application on a virtual X server of the test program's own (its screen
#   1600x1200x24 unless SCREEN says otherwise; a program that sets
#   QV_TEST_SCREEN itself names the same screen here).  The cases of a
#   program take turns on one server; with SERVER_PER_CASE (a program of
#   many long cases, which would otherwise hold up the end of a run) each
#   case starts a server of its own and the cases run side by side.  NET tests
#   run through tests/net/netns_run.sh, which gives each run network
#   namespaces of its own, so nothing is ever sent on a real interface.
#   Sources whose name does not start with "test_" are shared helpers,
#   compiled once for all programs that list them.
function(qv_test name)
  cmake_parse_arguments(A "GUI;NET;SERVER_PER_CASE" "TIMEOUT;SCREEN" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT A_SCREEN)
    set(A_SCREEN 1600x1200x24)
  endif()
  if(A_GUI)
    set(_kind gui)
    if(NOT A_LIBS)
      set(A_LIBS qv_gui)
    endif()
  else()
    set(_kind core)
    if(NOT A_LIBS)
      set(A_LIBS qv_core)
    endif()
  endif()
  set(_own "")
  set(_helpers "")
  foreach(_s ${A_SOURCES})
    get_filename_component(_n ${_s} NAME)
    if(_n MATCHES "^test_")
      list(APPEND _own ${_s})
    else()
      _qv_test_helper(_h ${_kind} ${_s} ${A_LIBS})
      list(APPEND _helpers $<TARGET_OBJECTS:${_h}>)
    endif()
  endforeach()
  if(NOT _own)
    set(_own ${CMAKE_SOURCE_DIR}/cmake/pch_dummy.cpp)
  endif()
  # The helpers' objects only: their own link dependencies would come before
  # the program's and change the order of the libraries on its link line.
  add_executable(${name} ${_own} ${_helpers})
  if(A_GUI)
    target_link_libraries(${name} PRIVATE qv_test_flags qv_test_gui_main ${A_LIBS} qv_wxgui GTest::gtest GTest::gmock)
    list(APPEND A_LABELS gui)
  else()
    target_link_libraries(${name} PRIVATE qv_test_flags qv_test_core_main ${A_LIBS} GTest::gtest GTest::gmock)
  endif()
  if(QV_PCH)
    target_precompile_headers(${name} REUSE_FROM qv_pch_test_${_kind})
  endif()
  set(_props "")
  if(A_TIMEOUT)
    set(_timeout ${A_TIMEOUT})
    if(QV_ASAN OR QV_TSAN)
      # Instrumented code runs several times slower (the thread checker's
      # most): the sanitizer trees give a program's cases four times the time.
      math(EXPR _timeout "${_timeout} * 4")
    endif()
    list(APPEND _props TIMEOUT ${_timeout})
  endif()
  if(A_NET)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/net/netns_run.sh)
  elseif(A_GUI AND NOT A_SERVER_PER_CASE)
    # One X server for the program's run, started before its first case and
    # ended after its last; the cases take turns on it (tests/common/xserver.sh).
    # A network test keeps a server per case inside its own namespaces.
    set(_xstate ${CMAKE_CURRENT_BINARY_DIR}/xserver/${name})
    add_test(NAME ${name}.XServerStart COMMAND ${CMAKE_SOURCE_DIR}/tests/common/xserver.sh start ${_xstate} ${A_SCREEN})
    add_test(NAME ${name}.XServerStop COMMAND ${CMAKE_SOURCE_DIR}/tests/common/xserver.sh stop ${_xstate})
    set_tests_properties(${name}.XServerStart PROPERTIES FIXTURES_SETUP ${name}.x LABELS "${A_LABELS}" TIMEOUT 30)
    set_tests_properties(${name}.XServerStop PROPERTIES FIXTURES_CLEANUP ${name}.x LABELS "${A_LABELS}" TIMEOUT 30)
    list(APPEND _props FIXTURES_REQUIRED ${name}.x RESOURCE_LOCK ${name}.x ENVIRONMENT QV_TEST_XSERVER=${_xstate})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       TEST_LIST ${name}_TESTS
                       PROPERTIES ${_props})
  # gtest_discover_tests flattens list-valued properties, so the labels are
  # set by a script of our own that CTest reads after the discovered tests.
  set(_lbl ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${_lbl}
    "foreach(_t IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${_t}\" PROPERTIES LABELS \"${A_LABELS}\")\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_lbl})
endfunction()

# qv_benchmark(<name> SOURCES ... [LIBS ...]): a Google Benchmark program
# in bin/.
function(qv_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT A_LIBS)
    set(A_LIBS qv_core)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark qv_core_only)
  _qv_use_pch(${name} core)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# qv_fuzzer(<name> SOURCES ... [LIBS ...]): a libFuzzer target fuzz_<name>
# (only in the clang build of scripts/fuzz.sh).
function(qv_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT A_LIBS)
    set(A_LIBS qv_core)
  endif()
  add_executable(fuzz_${name} ${A_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${A_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(fuzz_all fuzz_${name})
endfunction()
