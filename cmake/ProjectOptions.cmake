# Every target links project_options: warnings, strict floating point and,
# when asked for, the sanitizers.
add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE
  -Wall -Wextra
  # Results are compared bit for bit: no fused multiply-add, no reassociation.
  -ffp-contract=off)

if(STRESS_SANITIZE)
  target_compile_options(project_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()
