# One program of the system and, when tests are built, its folder's tests.
# Every program is declared this way (cmake/check_layers.sh refuses a bare
# add_executable outside cmake/, bench/, fuzz/ and test helpers).
#
#   add_stress_program(<name> SOURCES <files>... LINK <libs>...
#                      [TEST_PROGRAMS <programs>...] [TEST_DEFINITIONS <defs>...]
#                      [TEST_LINK <libs>...] [TEST_PREFIX <prefix>] [NO_FOLDER_TESTS])
#
# The tests link what the program links (and TEST_LINK) and find it as
# <NAME>_BIN (e.g. OUTPUT_RECEIVER_BIN); each of TEST_PROGRAMS, the other
# programs the tests start, is found the same way and built before the tests
# run. The test binaries are named after TEST_PREFIX (default: the program).
# NO_FOLDER_TESTS: a second program of a folder whose tests another program
# of the folder already declares.
function(add_stress_program name)
  cmake_parse_arguments(ARG "NO_FOLDER_TESTS" "TEST_PREFIX"
                        "SOURCES;LINK;TEST_PROGRAMS;TEST_DEFINITIONS;TEST_LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  if(NOT STRESS_BUILD_TESTS OR ARG_NO_FOLDER_TESTS)
    return()
  endif()
  set(_prefix ${name})
  if(ARG_TEST_PREFIX)
    set(_prefix ${ARG_TEST_PREFIX})
  endif()
  set(_programs ${name} ${ARG_TEST_PROGRAMS})
  set(_defs ${ARG_TEST_DEFINITIONS})
  foreach(_program IN LISTS _programs)
    string(TOUPPER ${_program} _upper)
    list(APPEND _defs ${_upper}_BIN="$<TARGET_FILE:${_program}>")
  endforeach()
  add_folder_tests(${_prefix} LINK ${ARG_LINK} ${ARG_TEST_LINK} DEFINITIONS ${_defs})
  foreach(_target ${_prefix}_tests ${_prefix}_queue_tests ${_prefix}_pid_namespace_tests)
    if(TARGET ${_target})
      add_dependencies(${_target} ${_programs})
    endif()
  endforeach()
endfunction()
