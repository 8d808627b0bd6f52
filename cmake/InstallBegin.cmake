# Run first by `cmake --install`: notes which folders stand in the prefix before anything is installed,
# on the way to each place the install writes into (ROZA_INSTALL_PLACES, relative to the prefix) and
# below it, so that the record (InstallRecord.cmake) tells the folders this install makes from those
# it found: `make uninstall` takes away only the ones it made. ROZA_INSTALL_PLACES and
# ROZA_INSTALL_WORK come from the build.
# Read in the install script, whose policies are the old ones: @VAR@ is plain text here.
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/InstallPrefix.cmake")
# The prefix itself is named ".".
set(found "")
if(IS_DIRECTORY "${root}")
  list(APPEND found ".")
endif()
foreach(place ${ROZA_INSTALL_PLACES})
  set(folder "${place}")
  while(NOT folder STREQUAL "")
    if(IS_DIRECTORY "${root}/${folder}")
      list(APPEND found "${folder}")
    endif()
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
  if(IS_DIRECTORY "${root}/${place}")
    file(GLOB_RECURSE below LIST_DIRECTORIES true RELATIVE "${root}" "${root}/${place}/*")
    foreach(entry IN LISTS below)
      if(IS_DIRECTORY "${root}/${entry}")
        list(APPEND found "${entry}")
      endif()
    endforeach()
  endif()
endforeach()
list(REMOVE_DUPLICATES found)
list(JOIN found "\n" text)
file(WRITE "${ROZA_INSTALL_WORK}/folders-found" "${text}\n")
