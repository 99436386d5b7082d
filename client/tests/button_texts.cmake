# A button shows its text as written, by one rule: the program's window type,
# `ShopWindow` (src/core/ui/ShopWindow.qml), sets the font's capitalisation
# to mixed case once, and every button, tab, tool button and dialog button
# box in the window and in its popups takes it from there (the Material
# style would draw their text in capitals). This check holds the rule in
# place:
#  - ShopWindow sets `font.capitalization: Font.MixedCase`;
#  - no other view opens a window of its own (its buttons would miss the rule);
#  - no button sets a capitalisation of its own, neither a Material button
#    (Button, TabButton, ToolButton, RoundButton, DelayButton, AbstractButton)
#    nor a view built on one (GlossyButton, CancelButton, ...).
# Tests (`tests/` inside a folder) are not checked.
# Run as: cmake -DSOURCE_DIR=<client/src> -P button_texts.cmake
# Fails listing every offence.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(window_file "${SOURCE_DIR}/core/ui/ShopWindow.qml")
if(NOT EXISTS "${window_file}")
  message(FATAL_ERROR "the program's window type ${window_file} is missing")
endif()

set(offences "")
file(READ "${window_file}" window_text)
if(NOT window_text MATCHES "\n[ \t]*font\\.capitalization:[ \t]*Font\\.MixedCase")
  string(APPEND offences "\n  core/ui/ShopWindow.qml: does not set font.capitalization: Font.MixedCase for the whole window")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/qml_views.cmake")
foreach(file IN LISTS views)
  get_filename_component(name "${file}" NAME_WE)
  if(NOT name STREQUAL "ShopWindow" AND "\n${text_of_${name}}" MATCHES "\n[ \t]*((QQC2?\\.|T\\.)?(ApplicationWindow|Window))[ \t]*{")
    string(APPEND offences "\n  ${path_of_${name}}: a window of its own (${CMAKE_MATCH_1}); the program's window is ShopWindow")
  endif()
endforeach()

# Buttons: the Material ones and views whose root is a button, followed through views built on views.
set(buttons Button TabButton ToolButton RoundButton DelayButton AbstractButton)
set(grew TRUE)
while(grew)
  set(grew FALSE)
  foreach(file IN LISTS views)
    get_filename_component(name "${file}" NAME_WE)
    string(REGEX REPLACE "^(QQC2?\\.|T\\.)" "" root "${root_of_${name}}")
    if(NOT name IN_LIST buttons AND root IN_LIST buttons)
      list(APPEND buttons "${name}")
      set(grew TRUE)
    endif()
  endforeach()
endwhile()
list(JOIN buttons "|" button_names)

# A button's block, with up to three levels of braces inside it.
set(inner "[^{}]*")
set(level1 "{${inner}}")
set(level2 "{([^{}]|${level1})*}")
set(level3 "{([^{}]|${level2})*}")
set(block "(^|[^A-Za-z0-9_])(QQC2?\\.|T\\.)?(${button_names})[ \t]*${level3}")

foreach(file IN LISTS views)
  get_filename_component(name "${file}" NAME_WE)
  set(text "${text_of_${name}}")
  # A view that is a button: its root's own properties (one indent in).
  if(name IN_LIST buttons)
    if(text MATCHES "\n    font\\.capitalization:|\n    font:[^\n]*capitalization")
      string(APPEND offences "\n  ${path_of_${name}}: the button ${name} sets its own capitalisation")
    endif()
  endif()
  string(REGEX MATCHALL "${block}" found "${text}")
  foreach(button IN LISTS found)
    if(button MATCHES "capitalization")
      string(REGEX MATCH "(${button_names})[ \t]*{" head "${button}")
      string(FIND "${button}" "${head}" at)
      string(SUBSTRING "${button}" ${at} -1 button)
      string(REGEX REPLACE "[ \t\r\n]+" " " button "${button}")
      string(REPLACE "${semicolon}" ";" button "${button}")
      string(SUBSTRING "${button}" 0 110 button)
      string(APPEND offences "\n  ${path_of_${name}}: a button with a capitalisation of its own: ${button}")
    endif()
  endforeach()
endforeach()

if(offences)
  message(FATAL_ERROR "button texts not under the one rule (ShopWindow's font shows every button's text "
                      "as written):${offences}")
endif()
list(LENGTH buttons count)
message(STATUS "every button shows its text as written, by the window's font (${count} button types checked)")
