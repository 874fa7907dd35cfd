# SPDX-License-Identifier: Apache-2.0
# Warning and sanitizer flags shared by every target of the project, and the
# code generation of the library.
add_library(quillstream_warnings INTERFACE)
target_compile_options(quillstream_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(QUILLSTREAM_WERROR)
  target_compile_options(quillstream_warnings INTERFACE -Werror)
endif()

if(QUILLSTREAM_SANITIZE AND QUILLSTREAM_TSAN)
  message(FATAL_ERROR "QUILLSTREAM_SANITIZE and QUILLSTREAM_TSAN cannot be combined")
endif()
if(QUILLSTREAM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(QUILLSTREAM_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The code generation of the parser library and of the platform objects
# compiled into it. Calls into the C library and expat go through the global
# offset table directly (-fno-plt), one jump fewer on every allocation, string
# copy and parse call. The library's calls into its own exported functions
# (the platform string, the map code instantiated for the catalogue's types)
# are bound to its own definitions when it is linked (-Bsymbolic-functions,
# for a shared library only), instead of through the procedure linkage table
# and whichever copy a program or another library happens to export.
add_library(quillstream_codegen INTERFACE)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_SYSTEM_NAME MATCHES "BSD")
  target_compile_options(quillstream_codegen INTERFACE -fno-plt)
  target_link_options(quillstream_codegen INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:LINKER:-Bsymbolic-functions>)
endif()
