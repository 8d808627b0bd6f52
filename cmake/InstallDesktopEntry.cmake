# Run by `cmake --install`: writes the desktop entry with the installed program's path on its Exec
# line and installs it under share/applications. ROZA_BUNDLE_ID, ROZA_ENTRY_TEMPLATE and
# ROZA_INSTALL_WORK come from the build.
# Read in the install script, whose policies are the old ones: @VAR@ is plain text here.
cmake_policy(VERSION 3.25)
# The entry names the program by its whole path, wherever the desktop starts it from.
include("${CMAKE_CURRENT_LIST_DIR}/InstallPrefix.cmake")
set(program "${final}/bin/roza")
# A quoted argument of Exec escapes these four with a backslash, and the entry's string value then
# escapes each backslash again; a per cent sign is doubled.
string(REPLACE "\\" "\\\\\\\\" program "${program}")
foreach(character "\"" "`" "$")
  string(REPLACE "${character}" "\\\\${character}" program "${program}")
endforeach()
string(REPLACE "%" "%%" program "${program}")
file(READ "${ROZA_ENTRY_TEMPLATE}" entry)
string(REPLACE "@ROZA_EXEC@" "\"${program}\"" entry "${entry}")
string(REPLACE "@ROZA_BUNDLE_ID@" "${ROZA_BUNDLE_ID}" entry "${entry}")
file(WRITE "${ROZA_INSTALL_WORK}/${ROZA_BUNDLE_ID}.desktop" "${entry}")
file(INSTALL DESTINATION "${prefix}/share/applications" TYPE FILE
  FILES "${ROZA_INSTALL_WORK}/${ROZA_BUNDLE_ID}.desktop")
