# SPDX-License-Identifier: Apache-2.0
# Run by cpack once the components are installed into their staging
# directories and before the packages are made (CPACK_PRE_BUILD_SCRIPTS). It
# does what dh_makeshlibs and dh_shlibdeps do in a Debian source package:
# - writes the library package's shlibs file: a program linked with the
#   library needs this version of its package or a newer one;
# - sets the Depends of the library and of the tool to what dpkg-shlibdeps
#   finds for their binaries, the tool's own library included (through that
#   shlibs file), and raises expat to CPACK_QUILLSTREAM_EXPAT_MINIMUM, which
#   expat's symbols file cannot know of.
# CPack's own dpkg-shlibdeps run would list expat twice and cannot name the
# library the tool links.

find_program(_shlibdeps dpkg-shlibdeps)
find_program(_dpkg dpkg)
if(NOT _shlibdeps OR NOT _dpkg)
  message(FATAL_ERROR "dpkg-shlibdeps is missing: install dpkg-dev to build the Debian packages")
endif()

set(_stage ${CPACK_TEMPORARY_DIRECTORY})
set(_work ${_stage}/shlibdeps)
file(REMOVE_RECURSE ${_work})
# dpkg-shlibdeps must find a debian/control; it reads nothing from an empty one.
file(WRITE ${_work}/debian/control "")

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/RunChecked.cmake)

# The ELF files (programs and shared libraries, not their links) of a
# component's staging directory.
function(_elf_files out component)
  file(GLOB_RECURSE candidates LIST_DIRECTORIES false ${_stage}/${component}/*)
  set(elves "")
  foreach(file IN LISTS candidates)
    if(NOT IS_SYMLINK ${file})
      file(READ ${file} magic LIMIT 4 HEX)
      if(magic STREQUAL "7f454c46")
        list(APPEND elves ${file})
      endif()
    endif()
  endforeach()
  if(NOT elves)
    message(FATAL_ERROR "no program or library in the ${component} component")
  endif()
  set(${out} ${elves} PARENT_SCOPE)
endfunction()

# What dpkg-shlibdeps finds for the ELF files of a component.
function(_shlib_depends out component)
  _elf_files(elves ${component})
  run(WORKING_DIRECTORY ${_work} ${_shlibdeps} -O ${ARGN} ${elves})
  if(NOT RUN_OUTPUT MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "dpkg-shlibdeps printed no dependencies for ${component}:\n${RUN_OUTPUT}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# The library's shlibs file, from the soname of each shared library.
_elf_files(_libraries runtime)
set(_shlibs "")
set(_library_dirs "")
foreach(_library IN LISTS _libraries)
  run(WORKING_DIRECTORY ${_work} readelf --dynamic ${_library})
  if(NOT RUN_OUTPUT MATCHES "Library soname: \\[([^]]+)\\.so\\.([0-9]+)\\]")
    message(FATAL_ERROR "${_library} has no soname of the form NAME.so.VERSION")
  endif()
  string(APPEND _shlibs "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} "
    "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (>= ${CPACK_PACKAGE_VERSION})\n")
  get_filename_component(_dir ${_library} DIRECTORY)
  list(APPEND _library_dirs -l${_dir})
endforeach()
file(WRITE ${_work}/control/shlibs "${_shlibs}")
list(APPEND CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${_work}/control/shlibs)

# The library: expat at least at the minimum.
_shlib_depends(_runtime_depends runtime)
if(_runtime_depends MATCHES "libexpat1 \\(>= ([^)]+)\\)")
  set(_found "${CMAKE_MATCH_0}")
  execute_process(COMMAND ${_dpkg} --compare-versions ${CMAKE_MATCH_1}
                          lt ${CPACK_QUILLSTREAM_EXPAT_MINIMUM}
                  RESULT_VARIABLE _older)
  if(_older EQUAL 0)
    string(REPLACE "${_found}" "libexpat1 (>= ${CPACK_QUILLSTREAM_EXPAT_MINIMUM})"
           _runtime_depends "${_runtime_depends}")
  endif()
else()
  message(FATAL_ERROR "the library does not depend on libexpat1: ${_runtime_depends}")
endif()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${_runtime_depends}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS OFF)

# The tool: its library is described by the shlibs file just written.
file(COPY_FILE ${_work}/control/shlibs ${_work}/debian/shlibs.local)
_shlib_depends(_tool_depends tool ${_library_dirs})
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "${_tool_depends}, ${CPACK_QUILLSTREAM_TOOL_EXTRA_DEPENDS}")
set(CPACK_DEBIAN_TOOL_PACKAGE_SHLIBDEPS OFF)
