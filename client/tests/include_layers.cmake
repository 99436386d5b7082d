# Keeps the client's folders in their layers by their include lines:
#   src/core/<layer>/  includes only its own layer and the layers below it in CORE_LAYERS,
#                      never a feature folder and never the program (src/app)
#   src/<feature>/     includes the core and itself, never another feature
#                      (except the edges in FEATURE_EDGES_STILL_ALLOWED) and never src/app
#   src/app/           the program's wiring: may include anything; nothing includes it
# Tests (`tests/` inside a folder) are leaves and are not checked.
# Run as: cmake -DSOURCE_DIR=<client/src> -P include_layers.cmake
# Fails listing every offending line.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# The core's layers, lowest first.
set(CORE_LAYERS theme utils db models configs posapi printing services ui)

# Feature-to-feature includes that still exist, as "from>to"; each leaves this
# list when its include goes. An edge not listed here fails.
#   orders>shell  the order screens hand an order to the main window for billing
#   shell>till    the main window hands held orders to the billing page
#   tables>shell  the tables page hands a table's order to the main window for billing
#   kitchen>settings  the kitchen page adds and pairs kitchen printers through the settings' printer picker
set(FEATURE_EDGES_STILL_ALLOWED "orders>shell" "shell>till" "tables>shell" "kitchen>settings")

set(offences "")

file(GLOB core_folders LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}/core" "${SOURCE_DIR}/core/*")
foreach(folder IN LISTS core_folders)
  if(IS_DIRECTORY "${SOURCE_DIR}/core/${folder}" AND NOT folder IN_LIST CORE_LAYERS)
    string(APPEND offences "\n  core/${folder}/ is in no layer: add it to CORE_LAYERS")
  endif()
endforeach()
file(GLOB top_folders LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(FEATURES "")
foreach(folder IN LISTS top_folders)
  if(IS_DIRECTORY "${SOURCE_DIR}/${folder}" AND NOT folder STREQUAL "core" AND NOT folder STREQUAL "app")
    list(APPEND FEATURES "${folder}")
  endif()
endforeach()
foreach(name IN LISTS CORE_LAYERS)
  if(name IN_LIST FEATURES)
    string(APPEND offences "\n  ${name}/ is both a core layer and a feature folder")
  endif()
endforeach()

# The folder an include line points into: a core layer, a feature, "app", or empty (a library's header).
function(include_target line out)
  set(target "")
  if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"(core/)?([A-Za-z0-9_]+)/")
    set(target "${CMAKE_MATCH_2}")
  endif()
  set(${out} "${target}" PARENT_SCOPE)
endfunction()

# check(folder_path kind name): kind is "core" (name = layer), "feature" or "app".
set(used_feature_edges "")
function(check folder_path kind name)
  file(GLOB_RECURSE files "${folder_path}/*.h" "${folder_path}/*.cpp")
  if(kind STREQUAL "core")
    list(FIND CORE_LAYERS "${name}" own_rank)
  endif()
  foreach(file IN LISTS files)
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
    if(shown MATCHES "/tests/")
      continue()
    endif()
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      include_target("${line}" target)
      if(target STREQUAL "" OR target STREQUAL name)
        continue()
      endif()
      set(fault "")
      if(target STREQUAL "app")
        set(fault "the program's wiring is included by nothing")
      elseif(kind STREQUAL "core")
        list(FIND CORE_LAYERS "${target}" rank)
        if(target IN_LIST FEATURES)
          set(fault "the core includes a feature")
        elseif(rank GREATER own_rank)
          set(fault "a core layer includes a layer above it")
        endif()
      elseif(kind STREQUAL "feature" AND target IN_LIST FEATURES)
        if("${name}>${target}" IN_LIST FEATURE_EDGES_STILL_ALLOWED)
          list(APPEND used_feature_edges "${name}>${target}")
        else()
          set(fault "a feature includes another feature")
        endif()
      endif()
      if(fault)
        string(STRIP "${line}" line)
        string(APPEND offences "\n  ${shown}: ${line} (${fault})")
      endif()
    endforeach()
  endforeach()
  set(offences "${offences}" PARENT_SCOPE)
  set(used_feature_edges "${used_feature_edges}" PARENT_SCOPE)
endfunction()

foreach(layer IN LISTS CORE_LAYERS)
  check("${SOURCE_DIR}/core/${layer}" core "${layer}")
endforeach()
foreach(feature IN LISTS FEATURES)
  check("${SOURCE_DIR}/${feature}" feature "${feature}")
endforeach()

# A listed edge whose include went must leave the list, so it cannot slip back;
# two listed edges may not run both ways.
foreach(edge IN LISTS FEATURE_EDGES_STILL_ALLOWED)
  if(NOT edge IN_LIST used_feature_edges)
    string(APPEND offences "\n  ${edge} is no longer included: take it off FEATURE_EDGES_STILL_ALLOWED")
  endif()
  string(REPLACE ">" ";" ends "${edge}")
  list(REVERSE ends)
  list(JOIN ends ">" reverse)
  if(reverse IN_LIST FEATURE_EDGES_STILL_ALLOWED)
    string(APPEND offences "\n  ${edge} and ${reverse}: two folders include each other")
  endif()
endforeach()

if(offences)
  message(FATAL_ERROR "include lines that cross a layer:${offences}")
endif()
message(STATUS "client include layers kept")
