# SPDX-License-Identifier: Apache-2.0
# Run by CTest as a script: the manual page renders without a warning, and
# it describes what the tool's own --help lists: a subsection of COMMANDS for
# every subcommand (and none for a subcommand the tool does not have), each
# subcommand's options in its subsection, and the top-level options under
# OPTIONS. Expects TOOL, MAN_PAGE (the roff source as built), GROFF and,
# where man is installed, MAN.

cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/RunChecked.cmake)

if(NOT GROFF)
  message("groff is missing: skipping the manual page test")
  return()
endif()

# No warning of any kind, from groff and from man.
run(${GROFF} -man -ww -z ${MAN_PAGE})
if(NOT RUN_ERROR STREQUAL "")
  message(FATAL_ERROR "groff warns about ${MAN_PAGE}:\n${RUN_ERROR}")
endif()
if(MAN)
  set(ENV{MANWIDTH} 80)
  set(ENV{MAN_DISABLE_SECCOMP} 1)
  run(${MAN} --warnings -l ${MAN_PAGE})
  if(NOT RUN_ERROR STREQUAL "")
    message(FATAL_ERROR "man warns about ${MAN_PAGE}:\n${RUN_ERROR}")
  endif()
endif()

# The long options a help text lists ("  -h,--help  ...", "  --root TEXT ...").
function(help_options out)
  run(${TOOL} ${ARGN} --help)
  string(REGEX MATCHALL "\n +(-[a-zA-Z],)?--[a-z][a-z0-9-]*" matches "\n${RUN_OUTPUT}")
  set(options "")
  foreach(match IN LISTS matches)
    string(REGEX MATCH "--[a-z][a-z0-9-]*" option "${match}")
    list(APPEND options ${option})
  endforeach()
  list(REMOVE_DUPLICATES options)
  set(${out} ${options} PARENT_SCOPE)
endfunction()

# Whether text holds option as a word of its own.
function(expect_option text option where)
  string(REGEX REPLACE "([+.])" "\\\\\\1" option_re "${option}")
  if(NOT text MATCHES "(^|[^a-z0-9-])${option_re}([^a-z0-9-]|$)")
    message(FATAL_ERROR "the manual page does not describe ${option} in ${where}")
  endif()
endfunction()

# The subcommands, from the top-level help's "Subcommands:" list.
run(${TOOL} --help)
if(NOT RUN_OUTPUT MATCHES "\nSubcommands:\n(([^\n]+\n)+)")
  message(FATAL_ERROR "no subcommand list in the tool's --help:\n${RUN_OUTPUT}")
endif()
string(REGEX MATCHALL "(^|\n)  [a-z][a-z0-9-]*" subcommands "${CMAKE_MATCH_1}")
list(TRANSFORM subcommands STRIP)
if(NOT subcommands)
  message(FATAL_ERROR "no subcommand found in the tool's --help:\n${RUN_OUTPUT}")
endif()
help_options(global_options)

# The page as text, one line per paragraph, no hyphenation, no emphasis.
run(${GROFF} -man -Tascii -P-cbou -rLL=1000n -rHY=0 ${MAN_PAGE})
string(REPLACE ";" "," page "${RUN_OUTPUT}")
string(REPLACE "\n" ";" lines "${page}")

# Split into sections (lines in column 0) and the subsections of COMMANDS
# (lines indented by three spaces).
set(section "")
set(subsection "")
set(documented "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Z][A-Z ]*)$")
    set(section "${CMAKE_MATCH_1}")
    set(subsection "")
  elseif(section STREQUAL "COMMANDS" AND line MATCHES "^   ([a-z][a-z0-9-]*)")
    set(subsection "${CMAKE_MATCH_1}")
    list(APPEND documented ${subsection})
    set(text_${subsection} "${line}")
  elseif(section STREQUAL "COMMANDS" AND subsection)
    string(APPEND text_${subsection} "\n${line}")
  elseif(section STREQUAL "OPTIONS")
    string(APPEND text_options "\n${line}")
  endif()
endforeach()

foreach(subcommand IN LISTS subcommands)
  if(NOT subcommand IN_LIST documented)
    message(FATAL_ERROR "the manual page has no COMMANDS subsection for '${subcommand}' "
                        "(documented: ${documented})")
  endif()
  help_options(options ${subcommand})
  # Every level takes these two; OPTIONS says so once.
  list(REMOVE_ITEM options --help --version)
  foreach(option IN LISTS options)
    expect_option("${text_${subcommand}}" ${option} "the subsection '${subcommand}'")
  endforeach()
endforeach()
foreach(subcommand IN LISTS documented)
  if(NOT subcommand IN_LIST subcommands)
    message(FATAL_ERROR "the manual page describes '${subcommand}', which the tool does not have")
  endif()
endforeach()
foreach(option IN LISTS global_options)
  expect_option("${text_options}" ${option} "OPTIONS")
endforeach()

list(JOIN subcommands ", " subcommands)
list(JOIN global_options ", " global_options)
message(STATUS "media-codecs(1) describes ${subcommands} and ${global_options}")
