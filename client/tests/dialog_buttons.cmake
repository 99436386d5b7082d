# Keeps every dialog's buttons in the app's own look: a dialog's secondary action
# (Cancel, Later, Close, Keep editing, Done, ...) is `CancelButton`, the light
# button beside the filled one, and no dialog draws a Material `Button` flat:
# the Material style writes such a button's text in capitals as a bare flat
# word, and sixteen dialogs showed "CANCEL" beside dialogs with the light button.
#
# A dialog is a view whose root is `DialogFrame` (or a Popup or Dialog), or a
# view whose root is such a dialog (ConfirmDialog, SidePanel, ...). In a
# dialog, a Material `Button { ... }` is refused when it is flat, or when its
# text is one of the secondary actions' words (a raised one is capitals too).
# In every view, dialog or not (a card's picker, a sidebar, a banner), a
# `GlossyButton` drawn light ("ghost" or "secondary") with one of those words
# is refused: it is the secondary button drawn again by hand (the update
# banner's "Later" was one); and a button of any kind but `CancelButton` that
# says "Cancel" is refused: six forms and a card drew their own "Cancel"
# beside the shared one.
# Tests (`tests/` inside a folder) are not checked.
# Run as: cmake -DSOURCE_DIR=<client/src> -P dialog_buttons.cmake
# Fails listing every offending button.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
if(NOT EXISTS "${SOURCE_DIR}/core/ui/CancelButton.qml")
  message(FATAL_ERROR "the secondary button ${SOURCE_DIR}/core/ui/CancelButton.qml is missing")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/qml_views.cmake")

# Dialogs: views whose root is a dialog, followed through views built on views.
set(dialogs DialogFrame Popup Dialog T.Popup T.Dialog)
set(grew TRUE)
while(grew)
  set(grew FALSE)
  foreach(file IN LISTS views)
    get_filename_component(name "${file}" NAME_WE)
    if(NOT name IN_LIST dialogs AND root_of_${name} IN_LIST dialogs)
      list(APPEND dialogs "${name}")
      set(grew TRUE)
    endif()
  endforeach()
endwhile()

# A Material Button's block, with up to three levels of braces inside it.
set(inner "[^{}]*")
set(level1 "{${inner}}")
set(level2 "{([^{}]|${level1})*}")
set(level3 "{([^{}]|${level2})*}")
set(block "(^|[^A-Za-z0-9_.])Button[ \t]*${level3}")
set(secondary "(Cancel|Close|Later|Done|Keep editing|No|Not now|Skip|Back|Dismiss|Got it|OK)")

set(offences "")
# Any kind of button, by the name it is written with (Button, ToolButton, GlossyButton, ...).
set(any_button "(^|[^A-Za-z0-9_.])([A-Z][A-Za-z0-9_]*)?Button[ \t]*${level3}")
foreach(file IN LISTS views)
  get_filename_component(name "${file}" NAME_WE)
  if(name STREQUAL "CancelButton")
    continue()
  endif()
  string(REGEX MATCHALL "${any_button}" buttons "${text_of_${name}}")
  foreach(button IN LISTS buttons)
    string(REGEX MATCH "([A-Z][A-Za-z0-9_]*)?Button[ \t]*{" head "${button}")
    string(REGEX REPLACE "[ \t]*{$" "" kind "${head}")
    if(kind STREQUAL "CancelButton")
      continue()
    endif()
    set(why "")
    if(button MATCHES "(text|label):[ \t]*\"Cancel\"")
      set(why "a \"Cancel\" of its own")
    elseif(kind STREQUAL "GlossyButton"
           AND button MATCHES "variant:[ \t]*\"(ghost|secondary)\""
           AND button MATCHES "label:[ \t]*\"${secondary}\"")
      set(why "the light secondary button drawn by hand")
    endif()
    if(why)
      string(FIND "${button}" "${head}" at)
      string(SUBSTRING "${button}" ${at} -1 button)
      string(REGEX REPLACE "[ \t\r\n]+" " " button "${button}")
      string(REPLACE "${semicolon}" ";" button "${button}")
      string(SUBSTRING "${button}" 0 110 button)
      string(APPEND offences "\n  ${path_of_${name}}: ${why}: ${button}")
    endif()
  endforeach()
endforeach()
foreach(file IN LISTS views)
  get_filename_component(name "${file}" NAME_WE)
  if(NOT name IN_LIST dialogs)
    continue()
  endif()
  string(REGEX MATCHALL "${block}" buttons "${text_of_${name}}")
  foreach(button IN LISTS buttons)
    set(why "")
    if(button MATCHES "flat:[ \t]*true")
      set(why "drawn flat in capitals")
    elseif(button MATCHES "text:[ \t]*\"${secondary}\"")
      set(why "a secondary action drawn as a Material button")
    endif()
    if(why)
      string(FIND "${button}" "Button" at)
      string(SUBSTRING "${button}" ${at} -1 button)
      string(REGEX REPLACE "[ \t\r\n]+" " " button "${button}")
      string(REPLACE "${semicolon}" ";" button "${button}")
      string(SUBSTRING "${button}" 0 110 button)
      string(APPEND offences "\n  ${path_of_${name}}: ${why}: ${button}")
    endif()
  endforeach()
endforeach()

if(offences)
  message(FATAL_ERROR "dialog buttons outside the app's look (a secondary action is CancelButton, "
                      "src/core/ui/CancelButton.qml; other actions a GlossyButton):${offences}")
endif()
list(LENGTH dialogs count)
message(STATUS "no dialog draws a flat or capitalised Material button and every Cancel is CancelButton (${count} dialog types checked)")
