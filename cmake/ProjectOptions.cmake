# Every target links project_options: warnings, strict floating point and,
# when asked for, warnings as errors and the sanitizers.
option(STRESS_WERROR "Treat compiler warnings as errors" OFF)

add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE
  -Wall -Wextra
  # Results are compared bit for bit: no fused multiply-add, no reassociation.
  -ffp-contract=off)

# Off by default: a newer compiler's new warnings must not stop a user's
# build; scripts/test.sh and scripts/build_clang.sh turn it on.
if(STRESS_WERROR)
  target_compile_options(project_options INTERFACE -Werror)
endif()

if(STRESS_SANITIZE)
  target_compile_options(project_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()
