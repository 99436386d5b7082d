# Keeps the layers apart by their include lines:
#   server/src/api/    includes neither db/ nor repository/ (handlers reach data through services)
#   server/src/model/  does not include db/ (records do not know the database)
# Run as: cmake -DSOURCE_DIR=<server/src> -P include_layers.cmake
# Fails listing every offending line.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# model/ files that still read their own rows; each leaves this list when its record
# stops including db/. A file not listed here may not include db/.
set(MODEL_STILL_READING_ROWS
  callerid.h category.h config.h customer.h expense.h fields.h finance.h inventory.h kitchen.h
  kitchen_requests.h mobile_helper.h order.h payment.h product.h purchase.h shift.h staff.h sync.h
  record.h table.h tax.h types.h)

set(offences "")

# check_folder(folder pattern [allowed file ...])
function(check_folder folder pattern)
  set(allowed ${ARGN})
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH inside "${SOURCE_DIR}/${folder}" "${file}")
    if(inside IN_LIST allowed)
      continue()
    endif()
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${pattern})/")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
      string(APPEND offences "\n  ${shown}: ${line}")
    endforeach()
  endforeach()
  set(offences "${offences}" PARENT_SCOPE)
endfunction()

check_folder(api "db|repository")
check_folder(model "db" ${MODEL_STILL_READING_ROWS})

# A listed model file that no longer includes db/ must leave the list, so it cannot slip back.
foreach(name IN LISTS MODEL_STILL_READING_ROWS)
  set(file "${SOURCE_DIR}/model/${name}")
  if(EXISTS "${file}")
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]db/")
  else()
    set(lines "")
  endif()
  if(NOT lines)
    set(offences "${offences}\n  model/${name} no longer includes db/: take it off MODEL_STILL_READING_ROWS")
  endif()
endforeach()

if(offences)
  message(FATAL_ERROR "include lines that cross a layer:${offences}")
endif()
message(STATUS "include layers kept")
