# Keeps file-private helpers out of each other's way in unity builds, where several
# server/src files share one translation unit:
#   - no anonymous namespace: a file's helpers live in a namespace named after the file
#     (every anonymous namespace of a batch is one and the same namespace);
#   - no using-directive of such a namespace at namespace scope: it would carry the file's
#     helpers into every file after it in the batch (inside a function body it is fine).
# Run as: cmake -DSOURCE_DIR=<server/src> -P unity_names.cmake
# Fails listing every offending line.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# Files compiled on their own, outside the unity batches (SKIP_UNITY_BUILD_INCLUSION in
# server/CMakeLists.txt), whose anonymous namespace therefore stays their own. The programs'
# mains (cmd/) are not part of the library's unity batches either.
set(STILL_ANONYMOUS api/http/server.cpp)

set(offences "")
file(GLOB_RECURSE files "${SOURCE_DIR}/*.cpp")
foreach(file IN LISTS files)
  file(RELATIVE_PATH inside "${SOURCE_DIR}" "${file}")
  if(inside MATCHES "^cmd/")
    continue()
  endif()
  file(STRINGS "${file}" anonymous REGEX "^namespace[ \t]*{")
  if(anonymous AND NOT inside IN_LIST STILL_ANONYMOUS)
    string(APPEND offences "\n  ${inside}: an anonymous namespace; name it after the file")
  endif()
  file(STRINGS "${file}" directives REGEX "^using[ \t]+namespace[ \t]+[A-Za-z_0-9]+[ \t]*;")
  foreach(line IN LISTS directives)
    string(APPEND offences "\n  ${inside}: ${line} at namespace scope; qualify the names or move it into the function bodies")
  endforeach()
endforeach()

# A listed file without an anonymous namespace must leave the list, so it cannot slip back.
foreach(inside IN LISTS STILL_ANONYMOUS)
  set(anonymous "")
  if(EXISTS "${SOURCE_DIR}/${inside}")
    file(STRINGS "${SOURCE_DIR}/${inside}" anonymous REGEX "^namespace[ \t]*{")
  endif()
  if(NOT anonymous)
    string(APPEND offences "\n  ${inside} has no anonymous namespace left: take it off STILL_ANONYMOUS")
  endif()
endforeach()

if(offences)
  message(FATAL_ERROR "file-private names that a unity batch would share:${offences}")
endif()
message(STATUS "file-private names kept to their files")
