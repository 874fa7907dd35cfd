# SPDX-License-Identifier: Apache-2.0
# Debian's compiler and linker flags, as the packages are built: what
# dpkg-buildflags hands a Debian package build, with every hardening feature
# on (DEB_BUILD_MAINT_OPTIONS=hardening=+all): _FORTIFY_SOURCE, the strong
# stack protector, format-string checks, and linking with -z relro -z now.
# CPPFLAGS and CFLAGS or CXXFLAGS go before the build type's own flags, as
# they would from the environment, and LDFLAGS into every link. The file
# prefix map dpkg-buildflags writes maps the source folder to ".".
#
# The packages, and the benchmark that measures what they ship, are built
# with QUILLSTREAM_DEBIAN_BUILDFLAGS=ON; the packaging refuses a tree built
# without it (packaging/CPackProjectConfig.cmake).
option(QUILLSTREAM_DEBIAN_BUILDFLAGS
  "Build with Debian's compiler and linker flags (dpkg-buildflags, all hardening on), as the packages are"
  OFF)
if(NOT QUILLSTREAM_DEBIAN_BUILDFLAGS)
  return()
endif()

find_program(QUILLSTREAM_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT QUILLSTREAM_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "QUILLSTREAM_DEBIAN_BUILDFLAGS needs dpkg-buildflags: install dpkg-dev")
endif()
foreach(_qs_name IN ITEMS CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
      ${QUILLSTREAM_DPKG_BUILDFLAGS} --get ${_qs_name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE _qs_debian_${_qs_name}
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
string(APPEND CMAKE_C_FLAGS " ${_qs_debian_CPPFLAGS} ${_qs_debian_CFLAGS}")
string(APPEND CMAKE_CXX_FLAGS " ${_qs_debian_CPPFLAGS} ${_qs_debian_CXXFLAGS}")
foreach(_qs_kind IN ITEMS EXE SHARED MODULE)
  string(APPEND CMAKE_${_qs_kind}_LINKER_FLAGS " ${_qs_debian_LDFLAGS}")
endforeach()
message(STATUS "Debian build flags: ${_qs_debian_CPPFLAGS} ${_qs_debian_CXXFLAGS}; "
               "linker: ${_qs_debian_LDFLAGS}")
