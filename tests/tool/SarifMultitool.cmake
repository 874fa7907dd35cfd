# SPDX-License-Identifier: Apache-2.0
# Validates the SARIF logs of check with Microsoft's SARIF multitool, which
# is installed from npm into the build tree on first use. Skipped, with a
# message, when npm or its registry cannot be reached.
#
#   cmake -DTOOL=... -DSOURCE_DIR=... -DWORK=... -DNPM=... -P SarifMultitool.cmake
set(_version 5.7.0)
if(NOT NPM)
  message("npm is missing: skipping the SARIF validation")
  return()
endif()
set(_prefix ${WORK}/sarif-multitool)
set(_multitool ${_prefix}/node_modules/.bin/sarif-multitool)
if(NOT EXISTS ${_multitool})
  execute_process(
    COMMAND ${NPM} install --prefix ${_prefix} --no-audit --no-fund
            @microsoft/sarif-multitool@${_version}
    RESULT_VARIABLE _installed OUTPUT_QUIET ERROR_VARIABLE _npm_error TIMEOUT 600)
  if(NOT _installed EQUAL 0 OR NOT EXISTS ${_multitool})
    message("the npm registry cannot be reached: skipping the SARIF validation\n${_npm_error}")
    return()
  endif()
endif()
# npm may leave the package's own install step undone.
file(GLOB _binaries ${_prefix}/node_modules/@microsoft/sarif-multitool-*/Sarif.Multitool)
foreach(_binary IN LISTS _binaries)
  file(CHMOD ${_binary} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       WORLD_READ)
endforeach()

# examples/broken: notes, fixes, results in included files.
foreach(_tree broken)
  set(_root ${SOURCE_DIR}/examples/${_tree})
  set(_log ${WORK}/check-${_tree}.sarif)
  file(REMOVE ${_log}.validation)
  execute_process(COMMAND ${TOOL} check --format sarif --root ${_root}
                  OUTPUT_FILE ${_log} RESULT_VARIABLE _status)
  if(NOT _status EQUAL 1)
    message(FATAL_ERROR "check of ${_tree} exited ${_status}, not 1")
  endif()
  execute_process(COMMAND ${_multitool} validate ${_log} -o ${_log}.validation
                  RESULT_VARIABLE _valid OUTPUT_VARIABLE _report ERROR_VARIABLE _report)
  # The one warning allowed: no informationUri while the project has no
  # home page.
  string(REGEX MATCHALL "[^\n]*(error|warning) [A-Z]+[0-9]+[^\n]*" _problems "${_report}")
  list(FILTER _problems EXCLUDE REGEX "warning SARIF2005: [^\n]*'informationUri'")
  if(NOT _valid EQUAL 0 OR _problems OR NOT _report MATCHES "Analysis completed successfully")
    message(FATAL_ERROR "the SARIF log of ${_tree} does not validate:\n${_report}")
  endif()
  message("${_tree}: valid (${_log})")
endforeach()
