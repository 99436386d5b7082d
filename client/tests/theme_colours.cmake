# Keeps every colour of the client in its theme (src/core/theme/theme.h): no
# colour literal in a view or in the C++ under src, outside that file.
#   views (.qml):  "#RGB", "#RRGGBB", "#AARRGGBB", a named colour ("white",
#                  "red", ...; "transparent" is no colour) or Qt.rgba/Qt.hsla of
#                  fixed numbers (one made from a theme colour's parts is fine)
#   C++:           a "#RRGGBB" string, QColor(0x..) or QColor::fromRgb of fixed numbers
# Tests (`tests/` inside a folder) are not checked: they compare with the values.
# Run as: cmake -DSOURCE_DIR=<client/src> -P theme_colours.cmake
# Fails listing every offending line.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(THEME_FILE "${SOURCE_DIR}/core/theme/theme.h")
if(NOT EXISTS "${THEME_FILE}")
  message(FATAL_ERROR "the theme file ${THEME_FILE} is missing")
endif()

set(hex "\"#([0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]|[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]|[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f])\"")
set(named "\"(white|black|red|green|blue|yellow|orange|purple|pink|brown|gray|grey|cyan|magenta|lightgray|lightgrey|darkgray|darkgrey|navy|teal|maroon|olive|silver|gold)\"")
set(fixed_qml "Qt\\.(rgba|hsla|hsva|rgb)\\([ \t]*[0-9.]+[ \t]*,")
set(fixed_cpp "QColor\\([ \t]*0x|QColor::fromRgb[A-Za-z]*\\([ \t]*[0-9]")

set(offences "")
file(GLOB_RECURSE files "${SOURCE_DIR}/*.qml" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(file IN LISTS files)
  if(file STREQUAL THEME_FILE)
    continue()
  endif()
  file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
  if(shown MATCHES "(^|/)tests/")
    continue()
  endif()
  if(file MATCHES "\\.qml$")
    set(pattern "${hex}|${named}|${fixed_qml}")
  else()
    set(pattern "${hex}|${fixed_cpp}")
  endif()
  file(STRINGS "${file}" lines REGEX "${pattern}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(APPEND offences "\n  ${shown}: ${line}")
  endforeach()
endforeach()

if(offences)
  message(FATAL_ERROR "colours written outside the theme (take them from Theme, src/core/theme/theme.h):${offences}")
endif()
message(STATUS "every colour comes from the theme")
