# SPDX-License-Identifier: Apache-2.0
# Run by CTest as a script: install, then build and run the consumer both
# ways (Consume.cmake). Every step must succeed; the first failure ends the
# test with its output.

include(${CMAKE_CURRENT_LIST_DIR}/Consume.cmake)

file(REMOVE_RECURSE ${PREFIX} ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})

# What the package must hold.
foreach(header MediaCodecsXmlParser.h AString.h AMessage.h RefBase.h Vector.h VectorImpl.h
        VelmoraExport.h VelmoraLog.h)
  if(NOT EXISTS ${PREFIX}/include/quillstream/${header})
    message(FATAL_ERROR "missing installed header include/quillstream/${header}")
  endif()
endforeach()
file(GLOB_RECURSE libraries ${PREFIX}/*/libquillstream_xmlparser.so.1.0)
if(NOT libraries)
  message(FATAL_ERROR "libquillstream_xmlparser.so.1.0 was not installed")
endif()
run(${PREFIX}/bin/media-codecs --version)
if(NOT RUN_OUTPUT MATCHES "^media-codecs 1\\.0")
  message(FATAL_ERROR "installed tool: unexpected version output: ${RUN_OUTPUT}")
endif()

consume_installed_package()
