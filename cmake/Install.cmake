# SPDX-License-Identifier: Apache-2.0
# Installation: the shared library with its version and soname, the public
# headers flat under include/quillstream/, the media-codecs tool with its
# manual page and bash completion, a CMake package
# (find_package(quillstream_xmlparser CONFIG) gives the target
# quillstream::xmlparser) and a pkg-config file. The install components
# (runtime, development, tool) are the Debian packages of cmake/Package.cmake.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(_qs_package quillstream_xmlparser)
set(_qs_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${_qs_package})
# The parser's header and the platform headers it exports, flat in one
# folder; the installed target's include directory follows from it.
set(_qs_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/quillstream)

install(TARGETS quillstream_xmlparser
  EXPORT ${_qs_package}Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  FILE_SET HEADERS DESTINATION ${_qs_include_dir} COMPONENT development)
# The platform is compiled into the parser library; only its headers are
# installed.
install(TARGETS quillstream_platform
  FILE_SET HEADERS DESTINATION ${_qs_include_dir} COMPONENT development)

if(TARGET media-codecs)
  # The tool finds the library next to it in any prefix; from a library
  # directory the loader searches anyway (as in a Debian package) it needs no
  # search path of its own.
  set(_qs_libdir ${CMAKE_INSTALL_FULL_LIBDIR})
  if(NOT _qs_libdir IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES
     AND NOT _qs_libdir IN_LIST CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES)
    set_target_properties(media-codecs PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  endif()
  get_target_property(_qs_tool_source_dir media-codecs SOURCE_DIR)
  get_target_property(_qs_tool_binary_dir media-codecs BINARY_DIR)
  install(TARGETS media-codecs RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  install(FILES ${_qs_tool_binary_dir}/media-codecs.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
  install(FILES ${_qs_tool_source_dir}/media-codecs.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
    RENAME media-codecs
    COMPONENT tool)
  # The schemas `media-codecs schema` writes, with the OASIS catalog that
  # resolves their published URIs to these files.
  install(FILES
      ${_qs_tool_source_dir}/../schema/media-codecs.xsd
      ${_qs_tool_source_dir}/../schema/media-codecs.rng
      ${_qs_tool_source_dir}/../schema/media-codecs.dtd
      ${_qs_tool_source_dir}/../schema/catalog.xml
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/xml/media-codecs
    COMPONENT tool)
endif()

install(EXPORT ${_qs_package}Targets
  NAMESPACE quillstream::
  DESTINATION ${_qs_config_dir}
  COMPONENT development)
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/quillstream_xmlparserConfig.cmake.in
  ${PROJECT_BINARY_DIR}/${_qs_package}Config.cmake
  INSTALL_DESTINATION ${_qs_config_dir})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/${_qs_package}ConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/${_qs_package}Config.cmake
  ${PROJECT_BINARY_DIR}/${_qs_package}ConfigVersion.cmake
  DESTINATION ${_qs_config_dir}
  COMPONENT development)

# The .pc file states its prefix plainly: the prefix the tree is installed
# under, as "cmake --install --prefix" or CMAKE_INSTALL_PREFIX gives it
# (/usr for the packages), without DESTDIR. So pkg-config prints no ".."
# and leaves out the system directories. The prefix is known only when the
# install runs: the build writes the file with a placeholder for it, and the
# install fills it in.
set(_qs_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(QUILLSTREAM_PC_PREFIX "@QUILLSTREAM_PC_PREFIX@")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(QUILLSTREAM_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(QUILLSTREAM_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
set(QUILLSTREAM_PC_INCLUDEDIR "\${prefix}/${_qs_include_dir}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/quillstream_xmlparser.pc.in
  ${PROJECT_BINARY_DIR}/${_qs_package}.pc.in @ONLY)
if(IS_ABSOLUTE "${_qs_pc_dir}")
  set(_qs_pc_destination "${_qs_pc_dir}")
else()
  set(_qs_pc_destination "\${CMAKE_INSTALL_PREFIX}/${_qs_pc_dir}")
endif()
install(CODE "
  set(QUILLSTREAM_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/${_qs_package}.pc.in\"
    \"${PROJECT_BINARY_DIR}/pkgconfig-install/${_qs_package}.pc\" @ONLY)
  file(INSTALL \"${PROJECT_BINARY_DIR}/pkgconfig-install/${_qs_package}.pc\"
    DESTINATION \"${_qs_pc_destination}\")
  " COMPONENT development)
