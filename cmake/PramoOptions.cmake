# Options shared by every target, linked privately (see pramo_options).
option(PRAMO_WERROR "Treat compiler warnings as errors (CI builds with it)" OFF)
add_library(pramo_options INTERFACE)
target_compile_options(pramo_options INTERFACE
  -Wall -Wextra -Wpedantic
  # Every product is rounded on its own in the pictures' arithmetic: never fuse a*b+c.
  -ffp-contract=off -fno-fast-math
  # GCC 12 warns falsely about std::string concatenation at -O3 (its bug 105329).
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
if(PRAMO_WERROR)
  target_compile_options(pramo_options INTERFACE -Werror)
endif()
if(PRAMO_SANITIZE)
  target_compile_options(pramo_options INTERFACE -fsanitize=${PRAMO_SANITIZE} -fno-omit-frame-pointer
                         -fno-sanitize-recover=all)
  target_link_options(pramo_options INTERFACE -fsanitize=${PRAMO_SANITIZE})
endif()
