# SPDX-License-Identifier: Apache-2.0
# Run by CTest as a script: the manual page renders without a warning, and
# it says what the tool's own --help says, both ways:
#   - SYNOPSIS holds exactly the usage lines of the subcommands' help (and
#     the top-level "--help | --version" line);
#   - COMMANDS has a subsection for every subcommand the top-level help
#     lists, and none for another;
#   - each subsection describes exactly the options its subcommand's help
#     lists (as "--root DIR", "--format text|json|sarif"), and lists exactly
#     its exit statuses with the same words;
#   - OPTIONS describes exactly the top-level options.
# Expects TOOL, MAN_PAGE (the roff source as built), GROFF and, where man is
# installed, MAN.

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

# Text as lines, a CMake list: brackets and semicolons would confuse the
# list, so they are written as <, > and ",".
function(as_lines text out)
  string(REPLACE "[" "<" text "${text}")
  string(REPLACE "]" ">" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Fails unless the lists named expected and actual hold the same items.
function(expect_same what expected actual)
  set(missing ${${expected}})
  set(extra ${${actual}})
  if(missing)
    list(REMOVE_ITEM missing ${${actual}})
  endif()
  if(extra)
    list(REMOVE_ITEM extra ${${expected}})
  endif()
  if(missing OR extra)
    string(REPLACE ";" "\n  " missing "${missing}")
    string(REPLACE ";" "\n  " extra "${extra}")
    message(FATAL_ERROR "${what}:\n the --help has, the manual page not:\n  ${missing}\n"
                        " the manual page has, the --help not:\n  ${extra}")
  endif()
endfunction()

# What a help text lists: its usage lines, the left column of its Options
# (minus --help and --version, which OPTIONS describes once, unless
# keep_common is set), and its exit statuses as "N words" with the wrapped
# lines joined.
function(read_help keep_common)
  run(${TOOL} ${ARGN} --help)
  as_lines("${RUN_OUTPUT}" lines)
  set(usage "")
  set(options "")
  set(statuses "")
  set(part usage)
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      set(part "")
    elseif(line MATCHES "^([A-Z][a-z ]+):$")
      set(part "${CMAKE_MATCH_1}")
    elseif(part STREQUAL "usage" AND line MATCHES "^(Usage:)? +(media-codecs .*)$")
      list(APPEND usage "${CMAKE_MATCH_2}")
    elseif(part STREQUAL "Options" AND line MATCHES "^  ([^ ]+( [^ ]+)*)")
      list(APPEND options "${CMAKE_MATCH_1}")
    elseif(part STREQUAL "Exit status" AND line MATCHES "^  ([0-9]) +(.*)$")
      list(APPEND statuses "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
    elseif(part STREQUAL "Exit status" AND line MATCHES "^ +(.*)$")
      list(POP_BACK statuses last)
      list(APPEND statuses "${last} ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT keep_common)
    list(REMOVE_ITEM options "-h, --help" --version)
  endif()
  set(help_usage "${usage}" PARENT_SCOPE)
  set(help_options "${options}" PARENT_SCOPE)
  set(help_statuses "${statuses}" PARENT_SCOPE)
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
read_help(ON)
set(global_options ${help_options})
# The top-level usage line that names no subcommand is the tool's general
# form; the manual page's synopsis spells out each subcommand instead.
set(all_usage ${help_usage})
list(FILTER all_usage EXCLUDE REGEX " SUBCOMMAND ")

# The page as text, one line per paragraph, no hyphenation, no emphasis.
run(${GROFF} -man -Tascii -P-cbou -rLL=1000n -rHY=0 ${MAN_PAGE})
as_lines("${RUN_OUTPUT}" lines)

# Sections start in column 0, the subsections of COMMANDS after three
# spaces; a tag (an option, an exit status) after seven, followed by its
# text on the same line after a space or on the next line.
set(section "")
set(subsection "")
set(documented "")
set(man_synopsis "")
set(man_top_options "")
# An option's tag stands on a line of its own ("--root DIR",
# "--format text|json|sarif"), or, when shorter than the indent, is followed
# on its line by the text ("--json Prints ...").
# A line holds a tag when this one expression matches it (CMake's if()
# evaluates every MATCHES of a condition, so two would clear the match).
# An option with a short form shows both ("-j, --jobs N").
set(option_tag "^       (-h, --help|(-[a-z], )?--[a-z][a-z0-9-]*( [^ ]+)?$|--[a-z][a-z0-9-]* +[^ ])")
# The tag of what option_tag matched: all of it, or for a tag followed by
# its text, the option name alone.
function(tag_of match out)
  if(match MATCHES "^(--[a-z][a-z0-9-]*) +[^ ]$")
    set(match "${CMAKE_MATCH_1}")
  endif()
  set(${out} "${match}" PARENT_SCOPE)
endfunction()

foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Z][A-Z ]*)$")
    set(section "${CMAKE_MATCH_1}")
    set(subsection "")
  elseif(section STREQUAL "SYNOPSIS" AND line MATCHES "^       (media-codecs .*)$")
    list(APPEND man_synopsis "${CMAKE_MATCH_1}")
  elseif(section STREQUAL "COMMANDS" AND line MATCHES "^   ([a-z][a-z0-9-]*)$")
    set(subsection "${CMAKE_MATCH_1}")
    list(APPEND documented ${subsection})
    set(options_${subsection} "")
    set(statuses_${subsection} "")
    set(in_statuses OFF)
  elseif(section STREQUAL "COMMANDS" AND subsection)
    if(line STREQUAL "       Exit status:")
      set(in_statuses ON)
    elseif(in_statuses AND line MATCHES "^       ([0-9])  +(.*)$")
      list(APPEND statuses_${subsection} "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
    elseif(NOT in_statuses AND line MATCHES "${option_tag}")
      tag_of("${CMAKE_MATCH_1}" tag)
      list(APPEND options_${subsection} "${tag}")
    endif()
  elseif(section STREQUAL "OPTIONS" AND line MATCHES "${option_tag}")
    tag_of("${CMAKE_MATCH_1}" tag)
    list(APPEND man_top_options "${tag}")
  endif()
endforeach()

expect_same("the subcommands (COMMANDS subsections)" subcommands documented)
expect_same("the top-level options (OPTIONS)" global_options man_top_options)
foreach(subcommand IN LISTS subcommands)
  read_help(OFF ${subcommand})
  list(APPEND all_usage ${help_usage})
  expect_same("the options of ${subcommand}" help_options options_${subcommand})
  expect_same("the exit statuses of ${subcommand}" help_statuses statuses_${subcommand})
  if(NOT help_statuses)
    message(FATAL_ERROR "no exit status found in the help of ${subcommand}")
  endif()
endforeach()
expect_same("the usage lines (SYNOPSIS)" all_usage man_synopsis)

list(JOIN subcommands ", " subcommands)
list(JOIN global_options ", " global_options)
message(STATUS "media-codecs(1) describes ${subcommands} and ${global_options}")
