# Fails when an include of the program's code points upward in the layer
# order.  Run as a script:
#   cmake -DROOT=<source tree> -P cmake/CheckLayers.cmake
#
# Layers, lowest first; a file may include its own layer and those below it:
#   platform  config  machine  driver  io  motion  interp  realmachine  QuorvRC  gui
# A folder of src/ that is not in the list is core code above realmachine
# (beside QuorvRC).  An include is looked up below src/, then below the
# tree's root, then beside the including file; one that is found nowhere
# (a system or toolkit header) is not checked.

if(NOT ROOT)
  message(FATAL_ERROR "CheckLayers: ROOT not set")
endif()

set(_order platform config machine driver io motion interp realmachine QuorvRC gui)

# The layer rank of a path relative to ROOT, or -1 outside the scanned code.
function(_layer_rank rel out)
  string(REPLACE "/" ";" _parts "${rel}")
  list(GET _parts 0 _top)
  set(_name "")
  if(_top STREQUAL "src")
    list(LENGTH _parts _n)
    if(_n GREATER 2)
      list(GET _parts 1 _name)
      list(FIND _order "${_name}" _r)
      if(_r LESS 0)
        list(FIND _order QuorvRC _r)
      endif()
      set(${out} ${_r} PARENT_SCOPE)
      return()
    endif()
  elseif(_top MATCHES "^(driver|platform|QuorvRC|gui)$")
    list(FIND _order "${_top}" _r)
    set(${out} ${_r} PARENT_SCOPE)
    return()
  endif()
  set(${out} -1 PARENT_SCOPE)
endfunction()

set(_files "")
foreach(_dir src driver platform QuorvRC gui)
  if(IS_DIRECTORY ${ROOT}/${_dir})
    file(GLOB_RECURSE _found LIST_DIRECTORIES false RELATIVE ${ROOT}
         ${ROOT}/${_dir}/*.h ${ROOT}/${_dir}/*.hpp ${ROOT}/${_dir}/*.cpp ${ROOT}/${_dir}/*.c)
    list(APPEND _files ${_found})
  endif()
endforeach()
list(LENGTH _files _count)
if(_count EQUAL 0)
  message(FATAL_ERROR "CheckLayers: no source files below ${ROOT}")
endif()

set(_bad 0)
foreach(_rel ${_files})
  _layer_rank("${_rel}" _own)
  if(_own LESS 0)
    continue()
  endif()
  get_filename_component(_here "${ROOT}/${_rel}" DIRECTORY)
  file(STRINGS "${ROOT}/${_rel}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(_line ${_lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" _inc "${_line}")
    set(_target "")
    if(EXISTS "${ROOT}/src/${_inc}")
      set(_target "src/${_inc}")
    elseif(EXISTS "${ROOT}/${_inc}")
      set(_target "${_inc}")
    elseif(EXISTS "${_here}/${_inc}")
      file(RELATIVE_PATH _target "${ROOT}" "${_here}/${_inc}")
    endif()
    if(_target STREQUAL "")
      continue()
    endif()
    _layer_rank("${_target}" _their)
    if(_their GREATER _own)
      list(GET _order ${_own} _ownName)
      list(GET _order ${_their} _theirName)
      message("${_rel}: upward include \"${_inc}\" (${_ownName} -> ${_theirName})")
      math(EXPR _bad "${_bad} + 1")
    endif()
  endforeach()
endforeach()

if(_bad GREATER 0)
  message(FATAL_ERROR "CheckLayers: ${_bad} upward include(s) in ${_count} files")
endif()
message("CheckLayers: ${_count} files, no upward include")
