# Warnings for our own targets only; the generated loader and the stb implementation unit
# are third-party code and stay out of it.
add_library(kelvane_warnings INTERFACE)
target_compile_options(kelvane_warnings INTERFACE -Wall -Wextra)
add_library(kelvane::warnings ALIAS kelvane_warnings)
