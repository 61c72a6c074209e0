# Test helpers: add_folder_tests (below) makes a folder's GoogleTest
# binaries: plain unit tests; queue tests, which open POSIX queues, so each
# runs in a private IPC namespace; pid-namespace tests, which run as pid 1 of
# a private pid (and IPC) namespace. Either kind runs serially where its
# namespace cannot be made.
#   Tests find the programs through compile definitions set by each folder
#   (e.g. STRESS_SERVICE_BIN="$<TARGET_FILE:stress_service>").
find_package(GTest REQUIRED)
include(GoogleTest)

# Sets <result> ON when the command (an unshare of some namespaces) works
# here, else OFF with the note given.
function(_check_namespace result note)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
  if(_rc EQUAL 0)
    set(${result} ON PARENT_SCOPE)
  else()
    set(${result} OFF PARENT_SCOPE)
    message(STATUS "${note}")
  endif()
endfunction()

set(IPC_NAMESPACE_WRAPPER ${PROJECT_SOURCE_DIR}/scripts/in_ipc_namespace.sh)
_check_namespace(STRESS_HAVE_IPC_NAMESPACE
                 "No private IPC namespace here: queue tests run serially"
                 unshare --ipc true)

set(PID_NAMESPACE_WRAPPER ${PROJECT_SOURCE_DIR}/scripts/in_pid_namespace.sh)
_check_namespace(STRESS_HAVE_PID_NAMESPACE
                 "No private pid namespace here: tests that need one skip themselves"
                 unshare --pid --fork --mount-proc --ipc --kill-child true)

# One GoogleTest binary of the given kind (unit, queue or pid_namespace):
# queue and pid_namespace binaries run each test through their namespace
# wrapper, and serially where no namespace can be made.
function(_add_test_binary target kind)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LINK;DEFINITIONS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE project_options test_support GTest::gtest_main
                                          ${ARG_LINK})
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  # Every test carries its folder's label (the prefix: stress_view,
  # result_recorder, common, ...), so ctest -L picks a folder's tests
  # however many files and binaries it has.
  set(_props TIMEOUT 300 LABELS ${ARG_LABEL})
  if(kind STREQUAL "queue")
    set(_wrapper ${IPC_NAMESPACE_WRAPPER})
    set(_have_namespace ${STRESS_HAVE_IPC_NAMESPACE})
  elseif(kind STREQUAL "pid_namespace")
    set(_wrapper ${PID_NAMESPACE_WRAPPER})
    set(_have_namespace ${STRESS_HAVE_PID_NAMESPACE})
    # A test that needs the namespace and finds none says so as skipped.
    list(APPEND _props SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${ARG_LABEL})
    return()
  endif()
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${_wrapper})
  if(NOT _have_namespace)
    list(APPEND _props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${_props})
endfunction()

# Globs a folder's tests/: *_queue_test.cpp files become <prefix>_queue_tests
# (isolated), *_pid_namespace_test.cpp files <prefix>_pid_namespace_tests,
# every other *_test.cpp becomes <prefix>_tests. Each links the
# given libraries; programs under test are passed as compile definitions.
# Their tests carry the label <prefix> (ctest -L).
#   add_folder_tests(<prefix> LINK <libs>... DEFINITIONS <defs>...)
function(add_folder_tests prefix)
  cmake_parse_arguments(ARG "" "" "LINK;DEFINITIONS" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  file(GLOB _queue CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_queue_test.cpp)
  file(GLOB _pid_namespace CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_pid_namespace_test.cpp)
  set(_unit ${_all})
  foreach(_own IN LISTS _queue _pid_namespace)
    list(REMOVE_ITEM _unit ${_own})
  endforeach()
  foreach(_kind unit queue pid_namespace)
    set(_sources ${_${_kind}})
    if(NOT _sources)
      continue()
    endif()
    if(_kind STREQUAL "unit")
      set(_target ${prefix}_tests)
    else()
      set(_target ${prefix}_${_kind}_tests)
    endif()
    _add_test_binary(${_target} ${_kind} LABEL ${prefix} SOURCES ${_sources} LINK ${ARG_LINK}
                     DEFINITIONS ${ARG_DEFINITIONS})
  endforeach()
endfunction()
