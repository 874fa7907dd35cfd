# Run by CTest as a script: install, then build and run the consumer both
# ways. Every step must succeed; the first failure ends the test with its
# output.

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${result}): ${command}\n${out}\n${err}")
  endif()
  set(RUN_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

function(expect_loaded what output)
  if(NOT output MATCHES "^status 0, [1-9][0-9]* codecs, 0 messages")
    message(FATAL_ERROR "${what}: unexpected output: ${output}")
  endif()
  message(STATUS "${what}: ${output}")
endfunction()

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

# Through the CMake package.
run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${WORK_DIR}/cmake -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_CXX_FLAGS=${CXX_FLAGS})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake)
run(${WORK_DIR}/cmake/consumer ${DEVICE_ROOT})
expect_loaded("find_package consumer" "${RUN_OUTPUT}")

# Through pkg-config.
set(ENV{PKG_CONFIG_PATH} "")
file(GLOB_RECURSE pc_files ${PREFIX}/*/quillstream_xmlparser.pc)
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(${PKG_CONFIG} --cflags quillstream_xmlparser)
string(STRIP "${RUN_OUTPUT}" cflags)
run(${PKG_CONFIG} --libs quillstream_xmlparser)
string(STRIP "${RUN_OUTPUT}" libs)
run(${PKG_CONFIG} --variable=libdir quillstream_xmlparser)
string(STRIP "${RUN_OUTPUT}" libdir)
separate_arguments(cflags UNIX_COMMAND "${cflags}")
separate_arguments(libs UNIX_COMMAND "${libs}")
file(MAKE_DIRECTORY ${WORK_DIR}/pkg-config)
separate_arguments(extra_flags UNIX_COMMAND "${CXX_FLAGS}")
run(${CXX} -std=c++17 ${extra_flags} ${cflags} ${CONSUMER_SOURCE}/consumer.cpp -o ${WORK_DIR}/pkg-config/consumer
    ${libs} -Wl,-rpath,${libdir})
run(${WORK_DIR}/pkg-config/consumer ${DEVICE_ROOT})
expect_loaded("pkg-config consumer" "${RUN_OUTPUT}")
