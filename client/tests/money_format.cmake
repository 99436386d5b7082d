# Keeps one money format on every screen: amounts become text only through the
# formatter of src/core/utils/money.h (`moneyWithCurrency`, "AED 1,234.50";
# `moneyFigure` where the code is drawn apart; `amountFieldText` for the text a
# person edits) or its view face (`Helpers.money`, `Helpers.moneyFigure`,
# `Helpers.amountFieldText`, `CurrencyText`). Refused:
#   C++:   `toDisplayPrice(` outside money.h/money.cpp (its short form "60.3"
#          beside "60.30" elsewhere was the fault this holds), and a currency
#          code joined to an amount by hand with a blank, either side;
#   views: the old `displayPrice(` helper, a currency code joined by hand
#          (`Helpers.currencyCode() + " " + ...`), `toFixed(` and
#          `toLocaleString(` / `toLocaleCurrencyString(` on numbers.
# The paper receipt (ESC/POS, src/core/printing/receipt_*.cpp) keeps its own
# columns and stored bytes, and is no screen: it is not checked.
# Tests (`tests/` inside a folder) are not checked.
# Run as: cmake -DSOURCE_DIR=<client/src> -P money_format.cmake
# Fails listing every offending line.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
if(NOT EXISTS "${SOURCE_DIR}/core/utils/money.h")
  message(FATAL_ERROR "the money formatter ${SOURCE_DIR}/core/utils/money.h is missing")
endif()

set(blank "(QLatin1Char\\(' '\\)|u' '|QStringLiteral\\(\" \"\\)|\" \"|' ')")
set(code "[A-Za-z_.>()-]*[cC]urrency[A-Za-z_]*(\\(\\))?")
set(joined "${code}[ \t]*\\+[ \t]*${blank}|${blank}[ \t]*\\+[ \t]*${code}")
set(cpp_pattern "toDisplayPrice[ \t]*\\(|${joined}")
set(qml_pattern "displayPrice[ \t]*\\(|${joined}|\\.toFixed[ \t]*\\(|\\.toLocale(Currency)?String[ \t]*\\(")

set(offences "")
file(GLOB_RECURSE files "${SOURCE_DIR}/*.qml" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(file IN LISTS files)
  file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
  if(shown MATCHES "(^|/)tests/" OR shown MATCHES "^core/utils/money\\.(h|cpp)$"
     OR shown MATCHES "^core/printing/receipt_[a-z_]+\\.(h|cpp)$")
    continue()
  endif()
  if(file MATCHES "\\.qml$")
    set(pattern "${qml_pattern}")
  else()
    set(pattern "${cpp_pattern}")
  endif()
  file(STRINGS "${file}" lines REGEX "${pattern}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    # A comment that names the rule is no offence.
    if(line MATCHES "^//")
      continue()
    endif()
    string(APPEND offences "\n  ${shown}: ${line}")
  endforeach()
endforeach()

if(offences)
  message(FATAL_ERROR "money written outside the one formatter (use moneyWithCurrency, moneyFigure or "
                      "amountFieldText of src/core/utils/money.h; Helpers.money in views):${offences}")
endif()
message(STATUS "every amount on screen is written by the one money formatter")
