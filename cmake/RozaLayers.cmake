# The layers of Roza, bottom to top, as targets:
#   roza_base -> roza_platform_sys -> roza_core -> roza_platform -> roza_kit -> roza_ui -> roza_selftest -> roza
# Inside them each folder of src/ has its place in the order of cmake/RozaLayerOrder.cmake: the build
# refuses an include that climbs it, a Qt header in the plain layers (roza_base, roza_platform_sys,
# roza_core link no Qt), and a folder that has no place in it.

include(${CMAKE_CURRENT_LIST_DIR}/RozaLayerOrder.cmake)
set(ROZA_LAYER_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_layer.cmake)

# roza_check_layer(<target>): fails the build of <target> when one of its sources breaks the order.
function(roza_check_layer target)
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
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.layer-checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DFILES=${files_arg}" -DROOT=${PROJECT_SOURCE_DIR}/src -DTARGET=${target}
            -DSTAMP=${stamp} -P ${ROZA_LAYER_CHECK}
    DEPENDS ${files} ${ROZA_LAYER_CHECK} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/RozaLayerOrder.cmake
    COMMENT "Checking the includes of ${target}" VERBATIM)
  add_custom_target(${target}_layer_check DEPENDS ${stamp})
  add_dependencies(${target} ${target}_layer_check)
endfunction()

# roza_check_placed(<root>): stops the configure step when a folder of <root> holding sources has no
# place in the order, so that a new folder is placed before anything builds it.
function(roza_check_placed root)
  file(GLOB_RECURSE sources RELATIVE ${root} CONFIGURE_DEPENDS ${root}/*.cpp ${root}/*.h ${root}/*.inc)
  set(unplaced "")
  foreach(source ${sources})
    get_filename_component(folder ${source} DIRECTORY)
    if(folder STREQUAL "")
      set(folder ".")
    endif()
    roza_layer_rank(${folder} rank)
    if(rank EQUAL -1)
      list(APPEND unplaced src/${folder})
    endif()
  endforeach()
  if(unplaced)
    list(REMOVE_DUPLICATES unplaced)
    string(REPLACE ";" "\n  " text "${unplaced}")
    message(FATAL_ERROR "These folders have no place in the layer order; give each one in "
      "cmake/RozaLayerOrder.cmake:\n  ${text}")
  endif()
endfunction()
