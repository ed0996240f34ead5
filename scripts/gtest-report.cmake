# Reads GoogleTest's JSON report for the test launcher (wine-run.sh):
#   cmake -DREPORT=<report.json> -P gtest-report.cmake
# prints "<cases that ran> <cases that failed>" (on standard error, as
# message() does), and fails when the file is not one whole JSON report, as
# when the program died while writing it.
# A failure outside any case comes as a case of its own.
file(READ "${REPORT}" json)
string(JSON suites ERROR_VARIABLE error GET "${json}" testsuites)
if(error)
  message(FATAL_ERROR "${REPORT}: ${error}")
endif()
# The indexes of a JSON array, as a list, empty for an empty array.
function(json_indexes array out)
  string(JSON length LENGTH "${array}")
  set(indexes "")
  if(length GREATER 0)
    math(EXPR last "${length} - 1")
    foreach(index RANGE ${last})
      list(APPEND indexes ${index})
    endforeach()
  endif()
  set(${out} "${indexes}" PARENT_SCOPE)
endfunction()

set(ran 0)
set(failed 0)
json_indexes("${suites}" suite_indexes)
foreach(suite IN LISTS suite_indexes)
  string(JSON cases GET "${suites}" ${suite} testsuite)
  json_indexes("${cases}" case_indexes)
  foreach(case IN LISTS case_indexes)
    string(JSON one GET "${cases}" ${case})
    string(JSON status GET "${one}" status)
    if(status STREQUAL "RUN")
      math(EXPR ran "${ran} + 1")
    endif()
    string(JSON failures ERROR_VARIABLE none LENGTH "${one}" failures)
    if(NOT none AND failures GREATER 0)
      math(EXPR failed "${failed} + 1")
    endif()
  endforeach()
endforeach()
message("${ran} ${failed}")
