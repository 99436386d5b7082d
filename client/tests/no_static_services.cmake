# Keeps services out of statics in the client's code: no `X::instance()` call
# and no `static X& instance()` declaration under client/src. Services are
# handed down from the application services, so that every window and every
# test has its own. Qt's own application object (`QCoreApplication::instance()`
# and its kin) is not a service of ours and stays allowed.
# Run as: cmake -DSOURCE_DIR=<client/src> -P no_static_services.cmake
# Fails listing every offending line.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(call "::[ \t]*instance[ \t]*\\([ \t]*\\)")
set(declaration "static[ \t]+[A-Za-z_:<> \t]+[&*][ \t]*instance[ \t]*\\(")
set(qt_application "Q[A-Za-z]*Application[ \t]*::[ \t]*instance[ \t]*\\([ \t]*\\)")

set(offences "")
file(GLOB_RECURSE files "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "instance")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "${qt_application}" "" rest "${line}")
    if(rest MATCHES "${call}" OR rest MATCHES "${declaration}")
      file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
      string(STRIP "${line}" line)
      string(APPEND offences "\n  ${shown}: ${line}")
    endif()
  endforeach()
endforeach()

if(offences)
  message(FATAL_ERROR "services reached through a static instance (hand them down from the application services):${offences}")
endif()
message(STATUS "no static service instances")
