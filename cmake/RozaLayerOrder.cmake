# The layer order of src/, bottom to top, read by the configure step and by the include check.
# A folder includes only folders of its own layer or below it, with no exception; a folder that has
# no place here is refused. Folders joined by "," form one layer; "*" is any one folder name. A record
# several layers use lives in the lowest folder that owns its meaning (web addresses in base, the
# guard of outgoing requests in platform, the records the journal writes in records), split from
# the work that belongs higher. Where a lower folder must tell a higher one something, the higher one
# installs a hook at start. Each top-level folder of src/ holds one layer, so the tree reads bottom to
# top as the build does, with one exception: a plain/ folder of window-free rules beside its views
# (kit/plain, model/plain, UI/<area>/plain) stands with the core.

# The core: plain C++ without Qt, which tests reach without a window system. The media readers (pictures,
# films, animations, words in pictures) stand above the platform interfaces they answer, in a module of their
# own that the program loads the first time one is asked for (platform/MediaModule.h).
set(ROZA_PLAIN_LAYERS base platform media prefs records library intake chat boards bridge cloud sync updates
    kit/plain model/plain UI/*/plain)
# The kit: the design system and the views every area uses.
set(ROZA_KIT_LAYER "kit,kit/design,kit/menu,kit/dialogs,kit/pick")
# The window side: the web engine (a module of its own, loaded on first use, that includes only Qt
# and its own interface), the desktop (the Linux layers that stand on Qt: the desktop through Qt,
# D-Bus and X11), the kit, the window model, the areas (every folder of UI/, one layer), the shell,
# the Qt app, the self-tests (the runner, its groups and live probes) and the program's entry,
# src/main.cpp.
set(ROZA_WINDOW_LAYERS webengine desktop ${ROZA_KIT_LAYER} model UI/* shell app selftest,selftest/groups,selftest/probes .)

# roza_layer_rank(<folder> <var>): the place of a folder of src/ in the order (0 is base), -1 when it
# has none. A folder named outright wins over a pattern.
function(roza_layer_rank folder var)
  get_property(known GLOBAL PROPERTY ROZA_LAYER_RANK_${folder} SET)
  if(known)
    get_property(rank GLOBAL PROPERTY ROZA_LAYER_RANK_${folder})
    set(${var} ${rank} PARENT_SCOPE)
    return()
  endif()
  set(found -1)
  foreach(pass exact pattern)
    set(rank 0)
    foreach(layer ${ROZA_PLAIN_LAYERS} ${ROZA_WINDOW_LAYERS})
      string(REPLACE "," ";" members "${layer}")
      foreach(member ${members})
        string(FIND "${member}" "*" star)
        if(pass STREQUAL "exact" AND star EQUAL -1 AND folder STREQUAL member)
          set(found ${rank})
        elseif(pass STREQUAL "pattern" AND NOT star EQUAL -1)
          string(REPLACE "*" "[^/]+" regex "${member}")
          if(folder MATCHES "^${regex}$")
            set(found ${rank})
          endif()
        endif()
      endforeach()
      if(NOT found EQUAL -1)
        break()
      endif()
      math(EXPR rank "${rank} + 1")
    endforeach()
    if(NOT found EQUAL -1)
      break()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY ROZA_LAYER_RANK_${folder} ${found})
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# The number of plain layers: the folders ranked below it include no Qt header.
list(LENGTH ROZA_PLAIN_LAYERS ROZA_PLAIN_LAYER_COUNT)
