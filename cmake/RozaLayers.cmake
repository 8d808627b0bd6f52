# The layers of Roza, bottom to top:
#   roza_base -> roza_platform_sys -> roza_core -> roza_platform -> roza_ui -> roza_selftest -> roza
# roza_base, roza_platform_sys and roza_core are plain C++: they link no Qt, and the build refuses any
# of their files that includes a Qt header or a header of a layer above them.

set(ROZA_LAYER_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_layer.cmake)

# roza_check_layer(<target> FORBID <dir>... [ALLOW <path>...]): fails the build of <target> when one
# of its sources includes a Qt header or a header from one of the forbidden source folders (relative
# to src/), other than the headers whose path starts with one ALLOW names (a regular expression).
function(roza_check_layer target)
  cmake_parse_arguments(ARG "" "" "FORBID;ALLOW" ${ARGN})
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(files "")
  foreach(s ${sources})
    if(NOT IS_ABSOLUTE ${s})
      set(s ${source_dir}/${s})
    endif()
    list(APPEND files ${s})
  endforeach()
  string(REPLACE ";" "|" files_arg "${files}")
  string(REPLACE ";" "|" forbid_arg "${ARG_FORBID}")
  string(REPLACE ";" "|" allow_arg "${ARG_ALLOW}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.layer-checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DFILES=${files_arg}" "-DFORBID=${forbid_arg}" "-DALLOW=${allow_arg}" -DTARGET=${target}
            -DSTAMP=${stamp} -P ${ROZA_LAYER_CHECK}
    DEPENDS ${files} ${ROZA_LAYER_CHECK}
    COMMENT "Checking the includes of ${target}" VERBATIM)
  add_custom_target(${target}_layer_check DEPENDS ${stamp})
  add_dependencies(${target} ${target}_layer_check)
endfunction()
