# Test helpers.
#
#   add_unit_tests(<target> <sources>...)   plain GoogleTest binary
#   add_queue_tests(<target> <sources>...)  GoogleTest binary whose tests open
#                                           POSIX queues: each test runs in a
#                                           private IPC namespace, or serially
#                                           where no namespace can be made.
#   add_pid_namespace_tests(<target> <sources>...)
#                                           GoogleTest binary whose tests run
#                                           as pid 1 of a private pid (and IPC)
#                                           namespace, or serially where none
#                                           can be made.
#   Tests find the programs through compile definitions set by each folder
#   (e.g. STRESS_SERVICE_BIN="$<TARGET_FILE:stress_service>").
find_package(GTest REQUIRED)
include(GoogleTest)

set(IPC_NAMESPACE_WRAPPER ${PROJECT_SOURCE_DIR}/scripts/in_ipc_namespace.sh)
execute_process(COMMAND unshare --ipc true RESULT_VARIABLE _unshare_rc
                OUTPUT_QUIET ERROR_QUIET)
if(_unshare_rc EQUAL 0)
  set(STRESS_HAVE_IPC_NAMESPACE ON)
else()
  set(STRESS_HAVE_IPC_NAMESPACE OFF)
  message(STATUS "No private IPC namespace here: queue tests run serially")
endif()

set(PID_NAMESPACE_WRAPPER ${PROJECT_SOURCE_DIR}/scripts/in_pid_namespace.sh)
execute_process(COMMAND unshare --pid --fork --mount-proc --ipc --kill-child true
                RESULT_VARIABLE _unshare_pid_rc OUTPUT_QUIET ERROR_QUIET)
if(_unshare_pid_rc EQUAL 0)
  set(STRESS_HAVE_PID_NAMESPACE ON)
else()
  set(STRESS_HAVE_PID_NAMESPACE OFF)
  message(STATUS "No private pid namespace here: tests that need one skip themselves")
endif()

add_library(test_support STATIC ${PROJECT_SOURCE_DIR}/common/testing/process_runner.cpp)
target_include_directories(test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(test_support PUBLIC project_options GTest::gtest)

function(add_unit_tests target)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE project_options test_support GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
endfunction()

function(add_queue_tests target)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE project_options test_support GTest::gtest_main)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${IPC_NAMESPACE_WRAPPER})
  set(_props TIMEOUT 300)
  if(NOT STRESS_HAVE_IPC_NAMESPACE)
    list(APPEND _props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${_props})
endfunction()

function(add_pid_namespace_tests target)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE project_options test_support GTest::gtest_main)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${PID_NAMESPACE_WRAPPER})
  # A test that needs the namespace and finds none says so as skipped.
  set(_props TIMEOUT 300 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(NOT STRESS_HAVE_PID_NAMESPACE)
    list(APPEND _props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${_props})
endfunction()

# Globs a folder's tests/: *_queue_test.cpp files become <prefix>_queue_tests
# (isolated), *_pid_namespace_test.cpp files <prefix>_pid_namespace_tests,
# every other *_test.cpp becomes <prefix>_tests. Each links the
# given libraries; programs under test are passed as compile definitions.
#   add_folder_tests(<prefix> LINK <libs>... DEFINITIONS <defs>...)
function(add_folder_tests prefix)
  cmake_parse_arguments(ARG "" "" "LINK;DEFINITIONS" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  file(GLOB _queue CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_queue_test.cpp)
  file(GLOB _pid CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_pid_namespace_test.cpp)
  set(_unit ${_all})
  foreach(_own IN LISTS _queue _pid)
    list(REMOVE_ITEM _unit ${_own})
  endforeach()
  if(_unit)
    add_unit_tests(${prefix}_tests ${_unit})
    target_link_libraries(${prefix}_tests PRIVATE ${ARG_LINK})
    target_compile_definitions(${prefix}_tests PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(_queue)
    add_queue_tests(${prefix}_queue_tests ${_queue})
    target_link_libraries(${prefix}_queue_tests PRIVATE ${ARG_LINK})
    target_compile_definitions(${prefix}_queue_tests PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(_pid)
    add_pid_namespace_tests(${prefix}_pid_namespace_tests ${_pid})
    target_link_libraries(${prefix}_pid_namespace_tests PRIVATE ${ARG_LINK})
    target_compile_definitions(${prefix}_pid_namespace_tests PRIVATE ${ARG_DEFINITIONS})
  endif()
endfunction()
