# SPDX-License-Identifier: Apache-2.0
# The tool's rooms use only the rooms below them: cli -> lsp -> output ->
# check -> the library. Fails, naming the file, line and header, when a
# source of a room includes a header of a room above it or of its own
# folder's parent by a relative path.
#   cmake -DTOOL_DIR=tools/media-codecs -P Layering.cmake
if(NOT TOOL_DIR)
  message(FATAL_ERROR "usage: cmake -DTOOL_DIR=<tools/media-codecs> -P Layering.cmake")
endif()

# Each room with the rooms it must not include.
set(_forbidden_check output lsp cli)
set(_forbidden_output lsp cli)
set(_forbidden_lsp cli)
set(_forbidden_cli)

get_filename_component(TOOL_DIR "${TOOL_DIR}" ABSOLUTE)
set(_faults "")
set(_checked 0)
foreach(_room IN ITEMS check output lsp cli)
  file(GLOB _sources "${TOOL_DIR}/${_room}/*.cpp" "${TOOL_DIR}/${_room}/*.h")
  if(NOT _sources)
    list(APPEND _faults "${_room}/: no sources found")
  endif()
  foreach(_source IN LISTS _sources)
    math(EXPR _checked "${_checked} + 1")
    file(STRINGS "${_source}" _lines)
    set(_number 0)
    foreach(_line IN LISTS _lines)
      math(EXPR _number "${_number} + 1")
      if(NOT _line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        continue()
      endif()
      set(_header "${CMAKE_MATCH_1}")
      file(RELATIVE_PATH _shown "${TOOL_DIR}" "${_source}")
      if(_header MATCHES "^\\.\\./")
        list(APPEND _faults "${_shown}:${_number}: includes \"${_header}\" by a relative path; name the room instead")
        continue()
      endif()
      foreach(_above IN LISTS _forbidden_${_room})
        if(_header MATCHES "^${_above}/")
          list(APPEND _faults "${_shown}:${_number}: ${_room}/ includes \"${_header}\" from ${_above}/, a room above it")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(_faults)
  list(JOIN _faults "\n" _text)
  message(FATAL_ERROR "${_text}")
endif()
message(STATUS "${_checked} sources keep to their rooms")
