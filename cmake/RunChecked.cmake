# SPDX-License-Identifier: Apache-2.0
# run([WORKING_DIRECTORY DIR] COMMAND...), for the scripts that build,
# install, package and examine: runs the command and ends the script with the
# command line and all it printed when it exits with another status than 0;
# else sets RUN_OUTPUT and RUN_ERROR (its standard output and error) in the
# caller's scope.
function(run)
  cmake_parse_arguments(arg "" "WORKING_DIRECTORY" "" ${ARGN})
  set(directory "")
  if(DEFINED arg_WORKING_DIRECTORY)
    set(directory WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
  endif()
  execute_process(COMMAND ${arg_UNPARSED_ARGUMENTS} ${directory}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${arg_UNPARSED_ARGUMENTS}")
    message(FATAL_ERROR "failed (${result}): ${command}\n${out}\n${err}")
  endif()
  set(RUN_OUTPUT "${out}" PARENT_SCOPE)
  set(RUN_ERROR "${err}" PARENT_SCOPE)
endfunction()
