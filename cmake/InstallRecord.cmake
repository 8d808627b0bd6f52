# Run last by `cmake --install`: keeps the list of the files this install wrote, each relative to the
# prefix, as share/roza/installed-files, for scripts/uninstall-roza. The list names itself too.
# Read in the install script, whose policies are the old ones: @VAR@ is plain text here.
cmake_policy(VERSION 3.25)
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/")
string(LENGTH "${root}" rootLength)
set(written "")
foreach(file ${CMAKE_INSTALL_MANIFEST_FILES})
  string(FIND "${file}" "${root}" at)
  if(at EQUAL 0)
    string(SUBSTRING "${file}" ${rootLength} -1 file)
  endif()
  string(APPEND written "${file}\n")
endforeach()
string(APPEND written "share/roza/installed-files\n")
file(WRITE "${ROZA_INSTALL_WORK}/installed-files" "${written}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/roza" TYPE FILE FILES "${ROZA_INSTALL_WORK}/installed-files")
# A desktop that keeps a cache of the icon theme reads its folder again once the folder's time moves.
if("$ENV{DESTDIR}" STREQUAL "" AND IS_DIRECTORY "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor")
  file(TOUCH_NOCREATE "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor")
endif()
