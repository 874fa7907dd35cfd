# SPDX-License-Identifier: Apache-2.0
# Run by CTest as a script: builds the three Debian packages from a tree
# configured for /usr, checks each one's file list and control fields,
# extracts them into a scratch root, and uses what was extracted: the tool
# (version, a catalogue, the manual page, the completion) and the consumer
# built against the development package. The packages stay in DEB_DIR for
# lintian.

cmake_minimum_required(VERSION 3.25)

include(${CONSUMER_SCRIPTS}/Consume.cmake)

if(NOT DPKG_DEB)
  message("dpkg-deb is missing: skipping the Debian package test")
  return()
endif()

file(REMOVE_RECURSE ${WORK_DIR} ${DEB_DIR})
set(build ${WORK_DIR}/build)
set(root ${WORK_DIR}/root)
set(libdir usr/lib/${MULTIARCH})

# As the packages are built: the default build type with Debian's flags.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DQUILLSTREAM_DEBIAN_BUILDFLAGS=ON
    -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX}
    -DQUILLSTREAM_BUILD_TESTS=OFF -DQUILLSTREAM_BUILD_BENCH=OFF)
run(${CMAKE_COMMAND} --build ${build} --parallel 4)
run(${CPACK} --config ${build}/CPackConfig.cmake -B ${DEB_DIR})

set(runtime_deb ${DEB_DIR}/libquillstream-xmlparser1_${VERSION}_${ARCHITECTURE}.deb)
set(development_deb ${DEB_DIR}/libquillstream-xmlparser-dev_${VERSION}_${ARCHITECTURE}.deb)
set(tool_deb ${DEB_DIR}/media-codecs_${VERSION}_${ARCHITECTURE}.deb)

# The files (not directories) of a package, one "path" or "path -> target"
# per entry, sorted.
function(expect_files deb)
  run(${DPKG_DEB} --contents ${deb})
  string(REPLACE "\n" ";" lines "${RUN_OUTPUT}")
  set(files "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[-l][^ ]+ .* \\.(/[^ ]+( -> [^ ]+)?)$")
      list(APPEND files "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(SORT files)
  set(expected ${ARGN})
  list(SORT expected)
  if(NOT files STREQUAL expected)
    string(REPLACE ";" "\n  " files "${files}")
    string(REPLACE ";" "\n  " expected "${expected}")
    message(FATAL_ERROR "${deb} holds\n  ${files}\nbut should hold\n  ${expected}")
  endif()
endfunction()

function(expect_field deb field pattern)
  run(${DPKG_DEB} --field ${deb} ${field})
  string(STRIP "${RUN_OUTPUT}" value)
  if(NOT value MATCHES "${pattern}")
    message(FATAL_ERROR "${deb}: ${field} is '${value}', which does not match '${pattern}'")
  endif()
endfunction()

function(expect_control_files deb)
  get_filename_component(name ${deb} NAME_WE)
  set(control_dir ${WORK_DIR}/control/${name})
  file(MAKE_DIRECTORY ${WORK_DIR}/control)
  run(${DPKG_DEB} --control ${deb} ${control_dir})
  file(GLOB listing RELATIVE ${control_dir} ${control_dir}/*)
  list(SORT listing)
  set(expected ${ARGN})
  list(SORT expected)
  if(NOT listing STREQUAL expected)
    message(FATAL_ERROR "${deb}: control files are '${listing}', not '${expected}'")
  endif()
endfunction()

string(REPLACE "." "\\." version_re "${VERSION}")
set(lib libquillstream_xmlparser.so)

# The shared library with its soname, and nothing else but its documents.
expect_files(${runtime_deb}
  "/${libdir}/${lib}.1 -> ${lib}.1.0"
  "/${libdir}/${lib}.1.0"
  /usr/share/doc/libquillstream-xmlparser1/changelog.gz
  /usr/share/doc/libquillstream-xmlparser1/copyright)
expect_field(${runtime_deb} Package "^libquillstream-xmlparser1$")
expect_field(${runtime_deb} Version "^${version_re}$")
expect_field(${runtime_deb} Architecture "^${ARCHITECTURE}$")
expect_field(${runtime_deb} Section "^libs$")
# From the library's shared-library dependencies, with expat raised to the
# build with the security fixes.
foreach(pattern "libexpat1 \\(>= 2\\.5\\.0-1\\+deb12u2\\)" "libc6 \\(>= " "libstdc\\+\\+6 ")
  expect_field(${runtime_deb} Depends "(^|, )${pattern}")
endforeach()
run(${DPKG_DEB} --field ${runtime_deb} Depends)
if(RUN_OUTPUT MATCHES "libexpat1 .*libexpat1 ")
  message(FATAL_ERROR "the library names libexpat1 more than once: ${RUN_OUTPUT}")
endif()
expect_control_files(${runtime_deb} control md5sums shlibs triggers)
run(${DPKG_DEB} --info ${runtime_deb} shlibs)
string(STRIP "${RUN_OUTPUT}" shlibs)
if(NOT shlibs STREQUAL "libquillstream_xmlparser 1 libquillstream-xmlparser1 (>= ${VERSION})")
  message(FATAL_ERROR "unexpected shlibs file: ${shlibs}")
endif()
run(${DPKG_DEB} --info ${runtime_deb} triggers)
if(NOT RUN_OUTPUT MATCHES "^activate-noawait ldconfig\n$")
  message(FATAL_ERROR "unexpected triggers file: ${RUN_OUTPUT}")
endif()

set(headers "")
foreach(header MediaCodecsXmlParser.h AString.h AMessage.h RefBase.h Vector.h VectorImpl.h
        VelmoraExport.h VelmoraLog.h)
  list(APPEND headers /usr/include/quillstream/${header})
endforeach()
set(cmake_dir /${libdir}/cmake/quillstream_xmlparser)
expect_files(${development_deb}
  ${headers}
  "/${libdir}/${lib} -> ${lib}.1"
  ${cmake_dir}/quillstream_xmlparserConfig.cmake
  ${cmake_dir}/quillstream_xmlparserConfigVersion.cmake
  ${cmake_dir}/quillstream_xmlparserTargets.cmake
  ${cmake_dir}/quillstream_xmlparserTargets-relwithdebinfo.cmake
  /${libdir}/pkgconfig/quillstream_xmlparser.pc
  /usr/share/doc/libquillstream-xmlparser-dev/changelog.gz
  /usr/share/doc/libquillstream-xmlparser-dev/copyright)
expect_field(${development_deb} Section "^libdevel$")
expect_field(${development_deb} Version "^${version_re}$")
expect_field(${development_deb} Depends
  "^libquillstream-xmlparser1 \\(= ${version_re}\\), libexpat1-dev \\(>= 2\\.5\\.0-1\\+deb12u2\\)$")
expect_control_files(${development_deb} control md5sums)

expect_files(${tool_deb}
  /usr/bin/media-codecs
  /usr/share/man/man1/media-codecs.1.gz
  /usr/share/bash-completion/completions/media-codecs
  /usr/share/doc/media-codecs/changelog.gz
  /usr/share/doc/media-codecs/copyright
  /usr/share/xml/media-codecs/catalog.xml
  /usr/share/xml/media-codecs/media-codecs.dtd
  /usr/share/xml/media-codecs/media-codecs.rng
  /usr/share/xml/media-codecs/media-codecs.xsd)
expect_field(${tool_deb} Section "^utils$")
expect_field(${tool_deb} Version "^${version_re}$")
# The tool's own library, as the library's shlibs file describes it.
foreach(pattern "libquillstream-xmlparser1 \\(>= ${version_re}\\)" "libc6 \\(>= ")
  expect_field(${tool_deb} Depends "(^|, )${pattern}")
endforeach()
expect_field(${tool_deb} Depends "(^|, )xml-core \\(>= 0\\.14\\)")
expect_control_files(${tool_deb} control md5sums postinst prerm)
# The schemas' catalog is registered the Debian way, by xml-core's
# update-xmlcatalog, and taken out again before removal.
foreach(script postinst prerm)
  run(${DPKG_DEB} --info ${tool_deb} ${script})
  if(NOT RUN_OUTPUT MATCHES "update-xmlcatalog --(add|del) --root --package media-codecs"
     OR NOT RUN_OUTPUT MATCHES "--local \"\\$catalog\"")
    message(FATAL_ERROR "the ${script} of ${tool_deb} does not register the catalog:\n${RUN_OUTPUT}")
  endif()
endforeach()

foreach(deb ${runtime_deb} ${development_deb} ${tool_deb})
  run(${DPKG_DEB} -x ${deb} ${root})
endforeach()

# The extracted tool, on the extracted library (the tool has no search path
# of its own under /usr).
set(ENV{LD_LIBRARY_PATH} ${root}/${libdir})
set(tool ${root}/usr/bin/media-codecs)
run(${tool} --version)
if(NOT RUN_OUTPUT STREQUAL "media-codecs ${VERSION}\n")
  message(FATAL_ERROR "the packaged tool's --version printed '${RUN_OUTPUT}', not the package "
                      "version ${VERSION}")
endif()
file(READ ${root}${cmake_dir}/quillstream_xmlparserConfigVersion.cmake config_version)
if(NOT config_version MATCHES "set\\(PACKAGE_VERSION \"${version_re}\"\\)")
  message(FATAL_ERROR "the packaged CMake package does not have version ${VERSION}")
endif()
run(${tool} show --root ${DEVICE_ROOT})
if(NOT RUN_OUTPUT MATCHES "status +OK \\(0\\)")
  message(FATAL_ERROR "the packaged tool did not load ${DEVICE_ROOT}:\n${RUN_OUTPUT}")
endif()

# The extracted catalog resolves the schemas' published URIs for xmllint:
# a main list naming the DTD by its URI validates, and so does one checked
# against the XML Schema by its URI, without the network.
if(XMLLINT)
  set(ENV{XML_CATALOG_FILES} ${root}/usr/share/xml/media-codecs/catalog.xml)
  set(published https://quillstream.example/schema/media-codecs/1)
  file(READ ${DEVICE_ROOT}/vendor/etc/media_codecs.xml main_list)
  string(REPLACE "<MediaCodecs>" "<!DOCTYPE MediaCodecs SYSTEM \"${published}/media-codecs.dtd\">\n<MediaCodecs>"
         main_list "${main_list}")
  file(WRITE ${WORK_DIR}/with-doctype.xml "${main_list}")
  run(${XMLLINT} --catalogs --nonet --noout --valid ${WORK_DIR}/with-doctype.xml)
  run(${XMLLINT} --catalogs --nonet --noout --schema ${published}/media-codecs.xsd
      ${DEVICE_ROOT}/vendor/etc/media_codecs.xml)
  run(${XMLLINT} --catalogs --nonet --noout --relaxng ${published}/media-codecs.rng
      ${DEVICE_ROOT}/vendor/etc/media_codecs.xml)
  unset(ENV{XML_CATALOG_FILES})
else()
  message("xmllint is missing: the installed catalog was not resolved")
endif()

# `man media-codecs` on the extracted tree.
if(MAN)
  set(ENV{MANPATH} ${root}/usr/share/man)
  set(ENV{MANWIDTH} 80)
  set(ENV{MAN_DISABLE_SECCOMP} 1)
  execute_process(COMMAND ${MAN} --warnings media-codecs
    RESULT_VARIABLE result OUTPUT_VARIABLE page ERROR_VARIABLE warnings)
  if(NOT result EQUAL 0 OR NOT warnings STREQUAL "" OR NOT page MATCHES "MEDIA-CODECS\\(1\\)")
    message(FATAL_ERROR "man media-codecs failed (${result}):\n${warnings}\n${page}")
  endif()
else()
  message("man is missing: the installed manual page was not opened")
endif()

# The extracted completion, driving the extracted tool.
run(${BASH} ${COMPLETION_TEST} ${root}/usr/share/bash-completion/completions/media-codecs
    ${tool} ${DEVICE_ROOT} ${WORK_DIR}/completion)

# The consumer, built against the extracted development package.
set(PREFIX ${root}/usr)
set(PC_PREFIX /usr)
set(WORK_DIR ${WORK_DIR}/consumer)
set(CXX_FLAGS "")
consume_installed_package()
