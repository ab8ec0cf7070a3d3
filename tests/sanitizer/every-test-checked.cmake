# Usage: cmake -DCTEST=<ctest> -DBUILD=<build folder> -DFIXTURE=<fixture> -P every-test-checked.cmake
#              -- <environment modification>...
# Every test CTest lists for the build folder, the ones GoogleTest programs list at test time
# included, requires the sanitizer-report fixture and is given every environment modification named
# (the ones that send the runtimes' reports into the folder the fixture's cleanup reads). A suite
# that lost them still passes all its tests, and a report written under it never fails the run; this
# fails instead, naming the tests. The fixture's own setup and cleanup tests are left out. It needs
# no sanitizer: the wiring is the same in every build.

cmake_minimum_required(VERSION 3.20)

foreach(variable CTEST BUILD FIXTURE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "every-test-checked: -D${variable}=... is missing")
  endif()
endforeach()

set(expected_environment)
set(after_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(index RANGE ${last})
  if(after_separator)
    list(APPEND expected_environment "${CMAKE_ARGV${index}}")
  elseif(CMAKE_ARGV${index} STREQUAL "--")
    set(after_separator TRUE)
  endif()
endforeach()
if(NOT expected_environment)
  message(FATAL_ERROR "every-test-checked: no environment modification given after --")
endif()

execute_process(COMMAND "${CTEST}" --test-dir "${BUILD}" --show-only=json-v1
                OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest --show-only=json-v1 failed (${status}):\n${listing_errors}")
endif()

# Each string(JSON) call reads its whole input again: the tests are taken out one by one and each
# is read on its own.
string(JSON tests GET "${listing}" tests)
string(JSON count LENGTH "${tests}")
set(checked 0)
set(unchecked)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON test GET "${tests}" ${index})
  string(JSON name GET "${test}" name)
  # A GoogleTest program that was not built stands for its tests as one test that fails anyway.
  if(name MATCHES "_NOT_BUILT$")
    continue()
  endif()
  string(JSON property_count ERROR_VARIABLE no_properties LENGTH "${test}" properties)
  if(no_properties)
    set(property_count 0)
  endif()

  set(fixture_roles)
  set(environment)
  if(property_count GREATER 0)
    math(EXPR last_property "${property_count} - 1")
    foreach(property_index RANGE ${last_property})
      string(JSON property GET "${test}" properties ${property_index})
      string(JSON property_name GET "${property}" name)
      if(property_name MATCHES "^FIXTURES_(REQUIRED|SETUP|CLEANUP)$" OR property_name STREQUAL "ENVIRONMENT_MODIFICATION")
        string(JSON value_count LENGTH "${property}" value)
        math(EXPR last_value "${value_count} - 1")
        foreach(value_index RANGE ${last_value})
          string(JSON value GET "${property}" value ${value_index})
          if(property_name STREQUAL "ENVIRONMENT_MODIFICATION")
            list(APPEND environment "${value}")
          elseif(value STREQUAL FIXTURE)
            list(APPEND fixture_roles ${property_name})
          endif()
        endforeach()
      endif()
    endforeach()
  endif()

  if("FIXTURES_SETUP" IN_LIST fixture_roles OR "FIXTURES_CLEANUP" IN_LIST fixture_roles)
    continue()
  endif()
  set(missing)
  if(NOT "FIXTURES_REQUIRED" IN_LIST fixture_roles)
    list(APPEND missing "the fixture")
  endif()
  foreach(modification IN LISTS expected_environment)
    if(NOT modification IN_LIST environment)
      list(APPEND missing "the reports environment")
      break()
    endif()
  endforeach()
  if(missing)
    list(JOIN missing " and " missing)
    list(APPEND unchecked "${name}: without ${missing}")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()

if(unchecked)
  list(LENGTH unchecked unchecked_count)
  list(JOIN unchecked "\n  " unchecked)
  list(JOIN expected_environment "\n  " expected_environment)
  message(FATAL_ERROR "${unchecked_count} of ${checked} tests would let a sanitizer report pass the run:\n  ${unchecked}\n"
                      "Each needs FIXTURES_REQUIRED ${FIXTURE} and ENVIRONMENT_MODIFICATION of each of\n  ${expected_environment}\n"
                      "(tests/sanitizer/SanitizerReports.cmake: a gtest_discover_tests call passes "
                      "PROPERTIES \${ZV_TEST_PROPERTIES}).")
endif()
message(STATUS "every one of ${checked} tests requires ${FIXTURE} and sends its reports there")
