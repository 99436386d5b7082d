# Keeps every menu and drop-down of the client one that scrolls: a view opens
# a menu as AppMenu and a drop-down as AppComboBox (src/core/ui), whose lists
# scroll by the wheel behind a scroll bar drawn while there is more to see and
# open again at their first entry; Qt's bare Menu and ComboBox do none of that
# until their list is taller than the window. Fails on a bare `Menu {` or
# `ComboBox {` in a view outside those two files.
# Run as: cmake -DSOURCE_DIR=<client/src> -P scrolling_lists.cmake
# Fails listing every offending line.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(bare "(^|[^A-Za-z0-9_.])(Menu|ComboBox)[ \t]*\\{|(T|Controls)\\.(Menu|ComboBox)[ \t]*\\{")
set(offences "")
set(seen_views 0)
file(GLOB_RECURSE files "${SOURCE_DIR}/*.qml")
foreach(file IN LISTS files)
  file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
  if(shown STREQUAL "core/ui/AppMenu.qml" OR shown STREQUAL "core/ui/AppComboBox.qml")
    continue()
  endif()
  math(EXPR seen_views "${seen_views} + 1")
  file(STRINGS "${file}" lines REGEX "${bare}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^//")
      continue()
    endif()
    string(APPEND offences "\n  ${shown}: ${line}")
  endforeach()
endforeach()

if(seen_views EQUAL 0)
  message(FATAL_ERROR "no views found under ${SOURCE_DIR}")
endif()
if(offences)
  message(FATAL_ERROR "a bare Menu or ComboBox (use AppMenu or AppComboBox, src/core/ui):${offences}")
endif()
message(STATUS "every menu and drop-down of ${seen_views} views is an AppMenu or an AppComboBox")
