# Run last by `cmake --install`: refreshes what desktops keep of their entries and icons, and keeps
# the lists of what this install wrote, each name relative to the prefix, for scripts/uninstall-roza:
# share/roza/installed-files, the files (the lists among them), and share/roza/installed-folders, the
# folders it made, where the prefix had none (InstallBegin.cmake noted those it found), deepest first
# and the prefix itself, ".", last when the install made it.
# What the lists of an earlier install here name and still stands stays listed: a folder an earlier
# install made is still Roza's to take away. ROZA_INSTALL_PLACES and ROZA_INSTALL_WORK come from the
# build.
# Read in the install script, whose policies are the old ones: @VAR@ is plain text here.
cmake_policy(VERSION 3.25)
# The prefix as the install wrote under it (InstallPrefix.cmake): the names of the install's manifest
# begin with it, "." and ".." and all, and without the staging folder (DESTDIR) in front.
include("${CMAKE_CURRENT_LIST_DIR}/InstallPrefix.cmake")

# A name of a list, relative to the prefix; empty for one that leads out of it.
function(inside name result)
  if(IS_ABSOLUTE "${name}")
    set(found FALSE)
    foreach(start "${prefix}/" "${root}/")
      string(FIND "${name}" "${start}" at)
      if(at EQUAL 0 AND NOT found)
        string(LENGTH "${start}" length)
        string(SUBSTRING "${name}" ${length} -1 name)
        string(REGEX REPLACE "^/+" "" name "${name}")
        set(found TRUE)
      endif()
    endforeach()
    if(NOT found)
      set(${result} "" PARENT_SCOPE)
      return()
    endif()
  endif()
  if(name STREQUAL ".")
    # the prefix itself
  elseif(name STREQUAL "" OR "/${name}/" MATCHES "/\\.\\.?/")
    set(name "")
  endif()
  set(${result} "${name}" PARENT_SCOPE)
endfunction()

set(files "")
set(folders "")
foreach(kind files folders)
  if(EXISTS "${root}/share/roza/installed-${kind}")
    file(STRINGS "${root}/share/roza/installed-${kind}" earlier)
    foreach(name IN LISTS earlier)
      inside("${name}" name)
      if(name STREQUAL "")
        continue()
      endif()
      if(kind STREQUAL "files" AND (EXISTS "${root}/${name}" OR IS_SYMLINK "${root}/${name}"))
        list(APPEND files "${name}")
      elseif(kind STREQUAL "folders" AND IS_DIRECTORY "${root}/${name}")
        list(APPEND folders "${name}")
      endif()
    endforeach()
  endif()
endforeach()

# The folders this install made: those on the way to a file it wrote, within the places it writes
# into, that were not there before it, and the prefix itself (".") when it made that too.
file(STRINGS "${ROZA_INSTALL_WORK}/folders-found" found)
if(NOT "." IN_LIST found)
  list(APPEND folders ".")
endif()
foreach(file ${CMAKE_INSTALL_MANIFEST_FILES})
  inside("${file}" file)
  if(file STREQUAL "")
    continue()
  endif()
  list(APPEND files "${file}")
  get_filename_component(folder "${file}" DIRECTORY)
  while(NOT folder STREQUAL "")
    set(known FALSE)
    foreach(place ${ROZA_INSTALL_PLACES})
      string(FIND "${place}/" "${folder}/" onTheWay)
      string(FIND "${folder}/" "${place}/" below)
      if(onTheWay EQUAL 0 OR below EQUAL 0)
        set(known TRUE)
      endif()
    endforeach()
    if(known AND NOT folder IN_LIST found)
      list(APPEND folders "${folder}")
    endif()
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()

# What desktops keep of the programs' entries and of the icon theme, read again so the new entry
# and icon show without a new session. A staged install (DESTDIR) is for a package, whose own
# scripts do it where it lands.
if("$ENV{DESTDIR}" STREQUAL "")
  find_program(desktopDatabase update-desktop-database)
  set(mimeCache "share/applications/mimeinfo.cache")
  if(desktopDatabase AND IS_DIRECTORY "${root}/share/applications")
    set(hadCache FALSE)
    if(EXISTS "${root}/${mimeCache}")
      set(hadCache TRUE)
    endif()
    execute_process(COMMAND "${desktopDatabase}" -q "${root}/share/applications" TIMEOUT 60 OUTPUT_QUIET
      ERROR_QUIET)
    if(NOT hadCache AND EXISTS "${root}/${mimeCache}")
      list(APPEND files "${mimeCache}")
    endif()
  endif()
  # The icon theme's cache is made again only where the theme keeps one: one made where there was
  # none would hide the icons other programs put there later without a cache of their own, and a
  # desktop reads a theme without a cache from its folders.
  find_program(iconCache gtk-update-icon-cache)
  if(iconCache AND EXISTS "${root}/share/icons/hicolor/icon-theme.cache")
    execute_process(COMMAND "${iconCache}" -q -t -f "${root}/share/icons/hicolor" TIMEOUT 60 OUTPUT_QUIET
      ERROR_QUIET)
  endif()
  # A desktop that keeps a cache of the icon theme also reads its folder again once the folder's time moves.
  if(IS_DIRECTORY "${root}/share/icons/hicolor")
    file(TOUCH_NOCREATE "${root}/share/icons/hicolor")
  endif()
  # KDE's cache of the programs' entries, which its menus and window switcher take the icon from.
  find_program(serviceCache NAMES kbuildsycoca6 kbuildsycoca5)
  if(serviceCache)
    execute_process(COMMAND "${serviceCache}" TIMEOUT 120 OUTPUT_QUIET ERROR_QUIET)
  endif()
  # A KDE program that is running (KWin, whose window switcher shows each window's icon) keeps the icon
  # theme's folders as it found them when it started, and an icon it did not find there as not found,
  # until it is told the theme changed, as the desktop's icon settings tell it: without this, a window
  # of a program installed into a new prefix shows no icon until KWin starts again.
  find_program(busSend dbus-send)
  if(busSend AND (NOT "$ENV{DBUS_SESSION_BUS_ADDRESS}" STREQUAL "" OR EXISTS "$ENV{XDG_RUNTIME_DIR}/bus"))
    execute_process(COMMAND "${busSend}" --session --type=signal /KIconLoader org.kde.KIconLoader.iconChanged
      int32:0 TIMEOUT 10 OUTPUT_QUIET ERROR_QUIET)
  endif()
endif()

list(APPEND files "share/roza/installed-files" "share/roza/installed-folders")
list(REMOVE_DUPLICATES files)
list(REMOVE_DUPLICATES folders)
# Deepest first, so that each is empty once what it holds has gone.
list(SORT folders ORDER DESCENDING)
list(JOIN files "\n" filesText)
list(JOIN folders "\n" foldersText)
file(WRITE "${ROZA_INSTALL_WORK}/installed-files" "${filesText}\n")
file(WRITE "${ROZA_INSTALL_WORK}/installed-folders" "${foldersText}\n")
file(INSTALL DESTINATION "${prefix}/share/roza" TYPE FILE
  FILES "${ROZA_INSTALL_WORK}/installed-files" "${ROZA_INSTALL_WORK}/installed-folders")
