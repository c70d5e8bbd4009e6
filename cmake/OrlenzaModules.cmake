# The engine's module line: ORLENZA_ENGINE_MODULES lists the modules from the
# bottom up, and a module may link (and include) only modules listed before
# it. orlenza_module_link() refuses an upward link when it is made, and
# orlenza_check_module_links() inspects every module target once all are
# declared, so a link made past the macro is caught as well. Both stop the
# configuration with a FATAL_ERROR naming the offending pair.

# Position of an engine module in the line, -1 when the name is not a module.
function(orlenza_module_index mod out)
  list(FIND ORLENZA_ENGINE_MODULES "${mod}" _i)
  set(${out} ${_i} PARENT_SCOPE)
endfunction()

# FATAL_ERROR when target `dep` is an engine module at or above `mod`.
function(orlenza_check_link mod dep)
  if(NOT dep MATCHES "^orlenza_(.+)$")
    return()
  endif()
  set(_dep_mod ${CMAKE_MATCH_1})
  orlenza_module_index(${mod} _self)
  orlenza_module_index(${_dep_mod} _other)
  if(_other EQUAL -1)
    return()
  endif()
  if(_other GREATER_EQUAL _self)
    message(FATAL_ERROR
      "engine module '${mod}' links upwards to '${_dep_mod}': a module may link only the modules "
      "before it in ORLENZA_ENGINE_MODULES (${ORLENZA_ENGINE_MODULES})")
  endif()
endfunction()

# Links a module (static or interface library orlenza_<mod>) to targets.
macro(orlenza_module_link mod)
  foreach(_dep ${ARGN})
    orlenza_check_link(${mod} ${_dep})
  endforeach()
  get_target_property(_t orlenza_${mod} TYPE)
  if(_t STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(orlenza_${mod} INTERFACE ${ARGN})
  else()
    target_link_libraries(orlenza_${mod} PUBLIC ${ARGN})
  endif()
endmacro()

# Every module target's link lists, checked against the line.
function(orlenza_check_module_links)
  foreach(mod IN LISTS ORLENZA_ENGINE_MODULES)
    if(NOT TARGET orlenza_${mod})
      continue()
    endif()
    set(_deps "")
    get_target_property(_t orlenza_${mod} TYPE)
    if(NOT _t STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_l orlenza_${mod} LINK_LIBRARIES)
      if(_l)
        list(APPEND _deps ${_l})
      endif()
    endif()
    get_target_property(_il orlenza_${mod} INTERFACE_LINK_LIBRARIES)
    if(_il)
      list(APPEND _deps ${_il})
    endif()
    foreach(dep IN LISTS _deps)
      # $<LINK_ONLY:orlenza_x> and similar generator expressions name targets too.
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" dep "${dep}")
      orlenza_check_link(${mod} ${dep})
    endforeach()
  endforeach()
endfunction()
