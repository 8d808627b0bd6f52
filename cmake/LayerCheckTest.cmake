cmake_minimum_required(VERSION 3.25)
# The layers.check test: the include check run over scratch trees, one case a row. Each row makes a
# throw-away src/ folder holding the files it names, checks the first of them and expects the check
# to pass or to fail with its reason.
#   cmake -DCHECK=<cmake/check_layer.cmake> -DWORK=<scratch folder> -P LayerCheckTest.cmake

# case name | pass or the reason the check must give | the file checked and what it includes | other files
set(cases
  "an engine header of sync in library|climbs from library to sync|library/Scratch.cpp=sync/SyncEngine.h|sync/SyncEngine.h"
  "a record of sync and a base header in library|pass|library/Scratch.cpp=records/SyncChange.h,base/Text.h|records/SyncChange.h,base/Text.h"
  "a record folder including an engine|climbs from records to sync|records/Scratch.h=sync/SyncEngine.h|sync/SyncEngine.h"
  "a record folder including the library|climbs from records to library|records/Scratch.h=library/LibraryItem.h|library/LibraryItem.h"
  "a record kept in a higher folder, used from library|climbs from library to chat|library/Scratch.cpp=chat/WebAddress.h|chat/WebAddress.h"
  "the platform using the library|climbs from platform to library|platform/Scratch.cpp=library/LibraryItem.h|library/LibraryItem.h"
  "base using the platform|climbs from base to platform|base/Scratch.cpp=platform/Places.h|platform/Places.h"
  "a Qt header in the core|no Qt in the plain layers|library/Scratch.cpp=<QString>|"
  "a folder not yet placed|the folder mcp has no place in the layer order|mcp/Scratch.cpp=base/Text.h|base/Text.h"
  "the desktop included from a plain folder|climbs from library to desktop|library/Scratch.cpp=desktop/Pasteboard.h|desktop/Pasteboard.h"
  "a Qt header in platform|no Qt in the plain layers|platform/Scratch.cpp=<QMimeData>|"
  "the desktop using the kit|climbs from desktop to kit|desktop/Scratch.cpp=kit/Kit.h|kit/Kit.h"
  "the kit's plain rules using the kit|climbs from kit/plain to kit|kit/plain/Scratch.cpp=kit/Kit.h|kit/Kit.h"
  "an area's plain rules using the kit's|pass|UI/Toolbar/plain/Scratch.cpp=kit/plain/FlowRows.h|kit/plain/FlowRows.h"
  "the kit using the desktop|pass|kit/Scratch.cpp=desktop/Pasteboard.h|desktop/Pasteboard.h"
  "one area using another|pass|UI/Grid/Scratch.cpp=UI/Tags/TagPicker.h|UI/Tags/TagPicker.h"
  "the kit reaching into an area|climbs from kit to UI/Grid|kit/Scratch.cpp=UI/Grid/GridView.h|UI/Grid/GridView.h"
  "the design system using the rest of the kit|pass|kit/design/Scratch.cpp=kit/Kit.h|kit/Kit.h"
  "an area's plain rules using the window model's|pass|UI/Sidebar/plain/Scratch.cpp=model/plain/Route.h|model/plain/Route.h"
  "an area's plain rules using the window model|climbs from UI/Sidebar/plain to model|UI/Sidebar/plain/Scratch.cpp=model/AppModel.h|model/AppModel.h"
  "the preferences using the library|climbs from prefs to library|prefs/Scratch.cpp=library/LibraryStore.h|library/LibraryStore.h"
  "an area's plain rules climbing by ../ to the window model|climbs from model/plain to model|model/plain/Scratch.cpp=../AppModel.h|model/AppModel.h"
  "a record folder climbing by ../ to an engine|climbs from records to sync|records/Scratch.h=../sync/SyncEngine.h|sync/SyncEngine.h"
  "base climbing to the design system by a path through ../|climbs from base to kit/design|base/Scratch.cpp=../kit/design/../design/Colours.h|kit/design/Colours.h"
  "one area using another by ../|pass|UI/Grid/Scratch.cpp=../Tags/TagPicker.h|UI/Tags/TagPicker.h"
  "an area's plain rules naming their own folder by ../../|pass|UI/Grid/plain/Scratch.cpp=../../Grid/plain/GridRules.h|UI/Grid/plain/GridRules.h")

set(failures "")
set(index 0)
foreach(row ${cases})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 expected)
  list(GET fields 2 checked)
  list(GET fields 3 others)
  math(EXPR index "${index} + 1")
  set(root ${WORK}/case${index}/src)
  file(REMOVE_RECURSE ${WORK}/case${index})
  string(REPLACE "," ";" others "${others}")
  foreach(other ${others})
    file(WRITE ${root}/${other} "#pragma once\n")
  endforeach()
  string(REGEX MATCH "^[^=]+" file "${checked}")
  string(REGEX REPLACE "^[^=]+=" "" includes "${checked}")
  string(REPLACE "," ";" includes "${includes}")
  set(text "")
  foreach(header ${includes})
    if(header MATCHES "^<")
      string(APPEND text "#include ${header}\n")
    else()
      string(APPEND text "#include \"${header}\"\n")
    endif()
  endforeach()
  file(WRITE ${root}/${file} "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DFILES=${root}/${file} -DROOT=${root} -DTARGET=scratch -P ${CHECK}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \n]+" " " out "${out}")
  if(expected STREQUAL "pass")
    if(NOT status EQUAL 0)
      list(APPEND failures "${name}: refused, expected to pass: ${out}")
    endif()
  elseif(status EQUAL 0)
    list(APPEND failures "${name}: passed, expected \"${expected}\"")
  else()
    string(FIND "${out}" "${expected}" at)
    if(at EQUAL -1)
      list(APPEND failures "${name}: refused without \"${expected}\": ${out}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(failures)
  string(REPLACE ";" "\n  " text "${failures}")
  message(FATAL_ERROR "The layer check went wrong:\n  ${text}")
endif()
message(STATUS "${index} cases of the layer check as expected")
