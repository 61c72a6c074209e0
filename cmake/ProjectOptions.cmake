# Every target links project_options: warnings, strict floating point and,
# when asked for, warnings as errors and the sanitizers (AddressSanitizer
# with UBSan, or ThreadSanitizer).
option(STRESS_WERROR "Treat compiler warnings as errors" OFF)

add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE
  -Wall -Wextra
  # Results are compared bit for bit: no fused multiply-add, no reassociation.
  -ffp-contract=off)

# clang checks the locks named in common/thread_annotations.h (which state
# each lock guards, which functions need it held); other compilers have no
# such analysis.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(project_options INTERFACE -Wthread-safety)
endif()

# Off by default: a newer compiler's new warnings must not stop a user's
# build; scripts/test.sh and scripts/build_clang.sh turn it on.
if(STRESS_WERROR)
  target_compile_options(project_options INTERFACE -Werror)
endif()

if(STRESS_SANITIZE AND STRESS_TSAN)
  # The two runtimes each take over the allocator and the shadow memory.
  message(FATAL_ERROR "STRESS_SANITIZE and STRESS_TSAN exclude each other: choose one")
endif()
if(STRESS_SANITIZE)
  target_compile_options(project_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()

# The threads of the live view (its connection workers and the feed) under
# ThreadSanitizer; scripts/test.sh --tsan runs the threaded folders' tests.
if(STRESS_TSAN)
  target_compile_options(project_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=thread)
endif()
