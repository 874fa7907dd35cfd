# SPDX-License-Identifier: Apache-2.0
# Builds and runs the consumer against an installed package under PREFIX,
# once through find_package and once through pkg-config. Used by the install
# test and by the Debian package test (on the extracted packages). Expects
# PREFIX, WORK_DIR, CONSUMER_SOURCE, DEVICE_ROOT, CXX, CXX_FLAGS, PKG_CONFIG
# and GENERATOR; PC_PREFIX is the prefix the .pc file must state when it is
# not PREFIX (/usr for packages extracted under PREFIX).

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/RunChecked.cmake)

function(expect_loaded what output)
  if(NOT output MATCHES "^status 0, [1-9][0-9]* codecs, 0 messages")
    message(FATAL_ERROR "${what}: unexpected output: ${output}")
  endif()
  message(STATUS "${what}: ${output}")
endfunction()

function(consume_installed_package)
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
  # The file states its prefix plainly, so what pkg-config prints holds no
  # ".." and, for a package under /usr, no system directory (pkg-config
  # leaves out /usr/lib/<multiarch>).
  if(NOT DEFINED PC_PREFIX)
    set(PC_PREFIX ${PREFIX})
  endif()
  run(${PKG_CONFIG} --variable=prefix quillstream_xmlparser)
  string(STRIP "${RUN_OUTPUT}" stated_prefix)
  if(NOT stated_prefix STREQUAL PC_PREFIX)
    message(FATAL_ERROR "${pc_file} states prefix '${stated_prefix}', not '${PC_PREFIX}'")
  endif()
  run(${PKG_CONFIG} --cflags --libs quillstream_xmlparser)
  string(STRIP "${RUN_OUTPUT}" stated_flags)
  if(stated_flags MATCHES "\\.\\.")
    message(FATAL_ERROR "pkg-config --cflags --libs prints a '..': ${stated_flags}")
  endif()
  run(${PKG_CONFIG} --variable=libdir quillstream_xmlparser)
  string(STRIP "${RUN_OUTPUT}" stated_libdir)
  set(expected "-I${PC_PREFIX}/include/quillstream -L${stated_libdir} -lquillstream_xmlparser")
  if(PC_PREFIX STREQUAL "/usr")
    set(expected "-I/usr/include/quillstream -lquillstream_xmlparser")
  endif()
  if(NOT stated_flags STREQUAL expected)
    message(FATAL_ERROR "pkg-config --cflags --libs prints '${stated_flags}', not '${expected}'")
  endif()
  message(STATUS "pkg-config --cflags --libs: ${stated_flags}")

  # Built against the files where they are.
  set(where --define-variable=prefix=${PREFIX})
  run(${PKG_CONFIG} ${where} --cflags quillstream_xmlparser)
  string(STRIP "${RUN_OUTPUT}" cflags)
  run(${PKG_CONFIG} ${where} --libs quillstream_xmlparser)
  string(STRIP "${RUN_OUTPUT}" libs)
  run(${PKG_CONFIG} ${where} --variable=libdir quillstream_xmlparser)
  string(STRIP "${RUN_OUTPUT}" libdir)
  separate_arguments(cflags UNIX_COMMAND "${cflags}")
  separate_arguments(libs UNIX_COMMAND "${libs}")
  file(MAKE_DIRECTORY ${WORK_DIR}/pkg-config)
  separate_arguments(extra_flags UNIX_COMMAND "${CXX_FLAGS}")
  run(${CXX} -std=c++17 ${extra_flags} ${cflags} ${CONSUMER_SOURCE}/consumer.cpp -o ${WORK_DIR}/pkg-config/consumer
      ${libs} -Wl,-rpath,${libdir})
  run(${WORK_DIR}/pkg-config/consumer ${DEVICE_ROOT})
  expect_loaded("pkg-config consumer" "${RUN_OUTPUT}")
endfunction()
