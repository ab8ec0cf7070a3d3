# Sanitizer reports fail the test run wherever CTest runs it: scripts/test, a plain
# `ctest --test-dir build-asan`, or `ctest -R` of a single test. A memory error in a program a test
# starts, whose failure the application tolerates, passes every test, and only its report tells.
#
# Every test requires the fixture zv_sanitizer_reports: its setup test (sanitizer_reports_clear)
# empties <build>/sanitizer-reports/ before the first of them, and its cleanup test
# (no_sanitizer_reports), run after the last, prints every report there and fails when there is
# any (tests/sanitizer/collect-reports). Every test's environment sends the runtimes' reports into
# that folder rather than to standard error: a test that starts the application would otherwise
# lose them into the application's log file, which the test's fixture deletes. In a build without
# sanitizers nothing writes there and the cleanup test passes.
#
# How a test gets this:
#   - add_test: nothing to write. At the end of the configure every test of the directory that
#     included this file (the project's top level) is given the fixture and the environment
#     (zv_require_sanitizer_report_check, which a test added in another folder calls itself).
#   - gtest_discover_tests: its tests exist only once CTest lists them, so the call passes
#     PROPERTIES ${ZV_TEST_PROPERTIES}, before or after properties of its own.
# A test without them would pass and let its reports pass the run: the test
# every_test_sends_sanitizer_reports_to_the_run (every-test-checked.cmake) fails instead, in every
# build.
#
# tests/sanitizer/verdict-test checks this wiring on a project of its own (tests/sanitizer/verdict).

set(ZV_SANITIZER_REPORTS_DIR "${CMAKE_BINARY_DIR}/sanitizer-reports")
set(ZV_SANITIZER_REPORTS_FIXTURE zv_sanitizer_reports)

# The undefined-behaviour runtime shares the address sanitizer's log_path, and reads its options
# last: a log_path of its own would take over the address sanitizer's reports too. Its reports
# land under asan.<pid> and are named ubsan.<pid> once collected. These replace the options of the
# shell CTest runs in: the folder they name is the one the cleanup test reads.
set(ZV_SANITIZER_ENVIRONMENT
  "ASAN_OPTIONS=set:detect_leaks=1:abort_on_error=1:log_path=${ZV_SANITIZER_REPORTS_DIR}/asan"
  "UBSAN_OPTIONS=set:print_stacktrace=1:halt_on_error=1"
  "TSAN_OPTIONS=set:halt_on_error=1:second_deadlock_stack=1:log_path=${ZV_SANITIZER_REPORTS_DIR}/tsan")

# gtest_discover_tests flattens a property's list value into separate words, so each variable is
# given under a key of its own; CTest adds up the values of a key given more than once.
set(ZV_TEST_PROPERTIES FIXTURES_REQUIRED ${ZV_SANITIZER_REPORTS_FIXTURE})
foreach(variable IN LISTS ZV_SANITIZER_ENVIRONMENT)
  list(APPEND ZV_TEST_PROPERTIES ENVIRONMENT_MODIFICATION "${variable}")
endforeach()

add_test(NAME sanitizer_reports_clear
  COMMAND sh -c [[rm -rf "$1" && mkdir -p "$1"]] sanitizer_reports_clear "${ZV_SANITIZER_REPORTS_DIR}")
set_tests_properties(sanitizer_reports_clear PROPERTIES FIXTURES_SETUP ${ZV_SANITIZER_REPORTS_FIXTURE})
add_test(NAME no_sanitizer_reports
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/collect-reports" "${ZV_SANITIZER_REPORTS_DIR}")
set_tests_properties(no_sanitizer_reports PROPERTIES FIXTURES_CLEANUP ${ZV_SANITIZER_REPORTS_FIXTURE})

# Gives each test named (of the current folder) the fixture and the environment, once.
function(zv_require_sanitizer_report_check)
  foreach(test IN LISTS ARGN)
    set(roles)
    foreach(property FIXTURES_SETUP FIXTURES_CLEANUP FIXTURES_REQUIRED)
      get_test_property(${test} ${property} fixtures)
      if(fixtures)
        list(APPEND roles ${fixtures})
      endif()
    endforeach()
    if(NOT ZV_SANITIZER_REPORTS_FIXTURE IN_LIST roles)
      set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED ${ZV_SANITIZER_REPORTS_FIXTURE})
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION ${ZV_SANITIZER_ENVIRONMENT})
    endif()
  endforeach()
endfunction()

function(zv_require_sanitizer_report_check_of_every_test)
  get_property(tests DIRECTORY PROPERTY TESTS)
  zv_require_sanitizer_report_check(${tests})
endfunction()
cmake_language(DEFER CALL zv_require_sanitizer_report_check_of_every_test)
