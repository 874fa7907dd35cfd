# SPDX-License-Identifier: Apache-2.0
# Warning and sanitizer flags shared by every target of the project.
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
