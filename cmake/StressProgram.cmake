# One program of the system and, when tests are built, its folder's tests.
#
#   add_stress_program(<name> SOURCES <files>... LINK <libs>...
#                      [TEST_PROGRAMS <programs>...] [TEST_DEFINITIONS <defs>...])
#
# The tests link what the program links and find it as <NAME>_BIN (e.g.
# OUTPUT_RECEIVER_BIN); each of TEST_PROGRAMS, the other programs the tests
# start, is found the same way and built before the tests run.
function(add_stress_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;TEST_PROGRAMS;TEST_DEFINITIONS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  if(NOT STRESS_BUILD_TESTS)
    return()
  endif()
  set(_programs ${name} ${ARG_TEST_PROGRAMS})
  set(_defs ${ARG_TEST_DEFINITIONS})
  foreach(_program IN LISTS _programs)
    string(TOUPPER ${_program} _upper)
    list(APPEND _defs ${_upper}_BIN="$<TARGET_FILE:${_program}>")
  endforeach()
  add_folder_tests(${name} LINK ${ARG_LINK} DEFINITIONS ${_defs})
  foreach(_target ${name}_tests ${name}_queue_tests ${name}_pid_namespace_tests)
    if(TARGET ${_target})
      add_dependencies(${_target} ${_programs})
    endif()
  endforeach()
endfunction()
