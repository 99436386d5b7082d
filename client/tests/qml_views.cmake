# Reads every view under SOURCE_DIR (tests' own QML left out) for the source checks: `views`
# lists their files and, for each view NAME, root_of_NAME holds the type its root object opens,
# text_of_NAME its text and path_of_NAME its path under SOURCE_DIR.
# Semicolons separate list entries in CMake: they are kept apart as `semicolon` while read.
set(semicolon "<semicolon>")

file(GLOB_RECURSE files "${SOURCE_DIR}/*.qml")
set(views "")
foreach(file IN LISTS files)
  file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
  if(shown MATCHES "(^|/)tests/")
    continue()
  endif()
  list(APPEND views "${file}")
  file(READ "${file}" text)
  string(REPLACE ";" "${semicolon}" text "${text}")
  get_filename_component(name "${file}" NAME_WE)
  # The root object: the first type opened at the start of a line.
  string(REGEX MATCH "\n([A-Z][A-Za-z0-9_.]*)[ \t]*{" root "\n${text}")
  set(root_of_${name} "${CMAKE_MATCH_1}")
  set(text_of_${name} "${text}")
  set(path_of_${name} "${shown}")
endforeach()
