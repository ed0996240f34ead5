# Reads GoogleTest's JSON report for the test launcher (wine-run.sh):
#   cmake -DREPORT=<report.json> -P gtest-report.cmake
# prints "<cases that ran> <cases that failed>" (on standard error, as
# message() does), and fails when the file is
# not one whole JSON report, as when the program died while writing it.
# A failure outside any case comes as a case of its own.
file(READ "${REPORT}" json)
string(JSON suites ERROR_VARIABLE error GET "${json}" testsuites)
if(error)
  message(FATAL_ERROR "${REPORT}: ${error}")
endif()
set(ran 0)
set(failed 0)
string(JSON count LENGTH "${suites}")
# RANGE counts from 0 to its end, both included.
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last})
  if(index GREATER last)
    break()
  endif()
  string(JSON cases GET "${suites}" ${index} testsuite)
  string(JSON cases_count LENGTH "${cases}")
  math(EXPR last_case "${cases_count} - 1")
  foreach(case RANGE 0 ${last_case})
    if(case GREATER last_case)
      break()
    endif()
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
