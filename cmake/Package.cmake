# SPDX-License-Identifier: Apache-2.0
# Debian packages through CPack, one per install component:
#   runtime      -> libquillstream-xmlparser1     the shared library (soname)
#   development  -> libquillstream-xmlparser-dev  headers, .so link, CMake
#                                                 package, .pc file
#   tool         -> media-codecs                  the tool, its manual page
#                                                 and its bash completion
# The package version is the project version, as are the tool's --version
# and the CMake package's version. Build them from a tree configured for
# the system prefix:
#   cmake -S . -B build-deb -DCMAKE_INSTALL_PREFIX=/usr -DQUILLSTREAM_DEBIAN_BUILDFLAGS=ON \
#     -DQUILLSTREAM_BUILD_TESTS=OFF -DQUILLSTREAM_BUILD_BENCH=OFF
#   cmake --build build-deb && cpack --config build-deb/CPackConfig.cmake -B packages
# in the default build type (RelWithDebInfo) with Debian's flags, hardening
# included (cmake/DebianBuildFlags.cmake).

set(QUILLSTREAM_DEB_RUNTIME libquillstream-xmlparser${PROJECT_VERSION_MAJOR})
set(QUILLSTREAM_DEB_DEVELOPMENT libquillstream-xmlparser-dev)
set(QUILLSTREAM_DEB_TOOL media-codecs)
# expat builds older than this lack the big-token and entity-chain fixes
# (see cmake/RequirePatchedExpat.cmake); the symbols file of libexpat1 asks
# for no more than 2.5.0, so the minimum is stated here.
set(QUILLSTREAM_DEB_EXPAT_MINIMUM 2.5.0-1+deb12u2)

# The changelog's latest entry names the version being packaged.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog _qs_changelog_top LIMIT_COUNT 1)
if(NOT _qs_changelog_top MATCHES "^[a-z0-9.+-]+ \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${_qs_changelog_top}', not with an "
                      "entry for version ${PROJECT_VERSION}: add one for this version")
endif()

# Every package carries the copyright file and the changelog (gzip -9n, as
# Debian requires) in /usr/share/doc/<package>/. Only the packages install
# them: a plain `cmake --install` leaves them out.
set(_qs_changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${_qs_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9nc '${PROJECT_SOURCE_DIR}/packaging/changelog' > '${_qs_changelog_gz}'"
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the package changelog"
  VERBATIM)
add_custom_target(quillstream_package_changelog ALL DEPENDS ${_qs_changelog_gz})
foreach(_component IN ITEMS RUNTIME DEVELOPMENT TOOL)
  string(TOLOWER ${_component} _qs_component_name)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${_qs_changelog_gz}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QUILLSTREAM_DEB_${_component}}
    COMPONENT ${_qs_component_name}
    EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillstream-xmlparser)
set(CPACK_PACKAGE_VENDOR "Quillstream")
set(CPACK_PACKAGE_CONTACT "Quillstream developers <developers@quillstream.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# Refuses, when cpack runs, to package a tree configured for another prefix
# or built without Debian's flags.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/CPackProjectConfig.cmake)
set(CPACK_QUILLSTREAM_DEBIAN_BUILDFLAGS ${QUILLSTREAM_DEBIAN_BUILDFLAGS})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development tool)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The library's shlibs file, and the Depends of the library and the tool
# from their binaries' shared-library dependencies (dpkg-shlibdeps), are
# worked out once the binaries are staged.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/ShlibDepends.cmake)
set(CPACK_QUILLSTREAM_EXPAT_MINIMUM ${QUILLSTREAM_DEB_EXPAT_MINIMUM})

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${QUILLSTREAM_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# dpkg's ldconfig trigger updates the loader cache after the library is
# installed or removed; the package needs no maintainer script.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/control/triggers)
string(CONCAT CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "media codec configuration parser - shared library\n"
  "Reads a device's media codec configuration XML files (with the files they\n"
  "include) through expat and builds an in-memory catalogue: global settings,\n"
  "codecs with their media types, limits and features, and per-codec quirks.\n"
  "\n"
  "This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${QUILLSTREAM_DEB_DEVELOPMENT})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "${QUILLSTREAM_DEB_RUNTIME} (= ${PROJECT_VERSION}), libexpat1-dev (>= ${QUILLSTREAM_DEB_EXPAT_MINIMUM})")
string(CONCAT CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "media codec configuration parser - development files\n"
  "Reads a device's media codec configuration XML files (with the files they\n"
  "include) through expat and builds an in-memory catalogue: global settings,\n"
  "codecs with their media types, limits and features, and per-codec quirks.\n"
  "\n"
  "This package holds the headers, the CMake package (find_package\n"
  "quillstream_xmlparser, target quillstream::xmlparser) and the pkg-config\n"
  "file.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ${QUILLSTREAM_DEB_TOOL})
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
# The schemas' catalog is registered in /etc/xml/catalog by xml-core's
# update-xmlcatalog, from the maintainer scripts (packaging/ShlibDepends.cmake
# adds the dependency to the shared libraries').
set(CPACK_QUILLSTREAM_TOOL_EXTRA_DEPENDS "xml-core (>= 0.14)")
set(CPACK_DEBIAN_TOOL_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/control/media-codecs/postinst
  ${PROJECT_SOURCE_DIR}/packaging/control/media-codecs/prerm)
set(CPACK_DEBIAN_TOOL_PACKAGE_CONTROL_STRICT_PERMISSION ON)
string(CONCAT CPACK_COMPONENT_TOOL_DESCRIPTION
  "show and check the media codec catalogue of a device tree\n"
  "media-codecs prints the catalogue that a device tree's media codec\n"
  "configuration produces, as text or JSON, and reports every problem of the\n"
  "configuration files with its file, line and column. It also ships the\n"
  "schemas of the configuration files (XML Schema, RELAX NG, DTD) with an XML\n"
  "catalog, for generic XML editors and validators.")

include(CPack)
