# Included by the install's own scripts: the prefix the install writes under, three ways.
#   prefix: as the install was given it, a relative one made whole against the folder the install runs
#     in (as cmake --install takes it), "." and ".." left as they stand: the names of the install's
#     manifest begin with it, and a folder reached through a link and then ".." is not the one the
#     text names without them.
#   root: where that lies, the staging folder (DESTDIR) in front, every link and "." and ".." on its
#     way resolved once it stands, as scripts/uninstall-roza names it.
#   final: where the installed program will stand once a staged install is in place: root for an
#     install in place, the prefix tidied of "." and ".." for a staged one.
# Read in the install script, whose policies are the old ones: @VAR@ is plain text here.
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(NOT IS_ABSOLUTE "${prefix}")
  set(prefix "${CMAKE_CURRENT_BINARY_DIR}/${prefix}")
endif()
set(root "$ENV{DESTDIR}${prefix}")
if(IS_DIRECTORY "${root}")
  execute_process(COMMAND realpath -e -- "${root}" OUTPUT_VARIABLE resolved OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE resolving ERROR_QUIET)
  if(resolving EQUAL 0 AND IS_ABSOLUTE "${resolved}")
    set(root "${resolved}")
  endif()
endif()
if("$ENV{DESTDIR}" STREQUAL "")
  set(final "${root}")
else()
  get_filename_component(final "${prefix}" ABSOLUTE)
endif()
