# The hardening Debian builds its packages with, for the optimised GCC
# builds the package comes from: checked string and memory functions
# (they need optimisation), stack canaries, and a read-only relocation
# table resolved at start-up. Sanitizer builds and the web build go without
# (the sanitizers bring their own checks and replace these functions).
set(MORVANEL_HARDENED OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT EMSCRIPTEN AND NOT MORVANEL_SANITIZE AND NOT MORVANEL_TSAN)
  set(MORVANEL_HARDENED ON)
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>" -fstack-protector-strong)
  add_link_options("LINKER:-z,relro,-z,now")
endif()
