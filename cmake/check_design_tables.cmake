# Fails when the file tables of docs/design.md and the tree disagree: a table
# whose header is "| file | what it holds |" names, in its first column, the
# files of a folder in backquotes; every file it names must exist, and every
# source file (.h, .cpp, .inc) of a folder that it names files of must be
# named. In a cell, a name with a folder stands for itself, ".cpp" and
# "_posix.cpp" for the cell's first name with that ending instead of its own
# (cli/stop_signals.h, .cpp, _posix.cpp), and a bare name for a file in the
# folder of the name before it.
#
# Usage: cmake -DROOT=<project> -P check_design_tables.cmake

cmake_minimum_required(VERSION 3.25)

file(READ "${ROOT}/docs/design.md" text)
# One list element per line, whatever the lines hold.
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "[" "<open>" text "${text}")
string(REPLACE "]" "<close>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(listed "")
set(problems "")
set(in_table FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\| file \\| what it holds \\|$")
    set(in_table TRUE)
    continue()
  endif()
  if(NOT line MATCHES "^\\|")
    set(in_table FALSE)
    continue()
  endif()
  if(NOT in_table OR line MATCHES "^\\|---")
    continue()
  endif()
  string(REGEX MATCH "^\\|([^|]*)\\|" cell "${line}")
  string(REGEX MATCHALL "`[^`]+`" names "${CMAKE_MATCH_1}")
  set(first "")
  set(previous "")
  foreach(name IN LISTS names)
    string(REPLACE "`" "" name "${name}")
    if(name MATCHES "^[._]")
      string(REGEX REPLACE "\\.[^./]+$" "" stem "${first}")
      set(path "${stem}${name}")
    elseif(name MATCHES "/")
      set(path "${name}")
    else()
      get_filename_component(folder "${previous}" DIRECTORY)
      set(path "${folder}/${name}")
    endif()
    if(first STREQUAL "")
      set(first "${path}")
    endif()
    set(previous "${path}")
    list(APPEND listed "${path}")
    if(NOT EXISTS "${ROOT}/${path}")
      list(APPEND problems "listed but missing: ${path}")
    endif()
  endforeach()
endforeach()

if(NOT listed)
  message(FATAL_ERROR "docs/design.md: no file table found")
endif()
set(folders "")
foreach(path IN LISTS listed)
  get_filename_component(folder "${path}" DIRECTORY)
  list(APPEND folders "${folder}")
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders)
foreach(folder IN LISTS folders)
  file(GLOB sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp"
       "${ROOT}/${folder}/*.inc")
  foreach(source IN LISTS sources)
    if(NOT source IN_LIST listed)
      list(APPEND problems "in the tree but not listed: ${source}")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n" report)
  message(FATAL_ERROR "docs/design.md's file tables disagree with the tree:\n${report}")
endif()
list(LENGTH listed count)
list(JOIN folders ", " folder_list)
message("docs/design.md lists ${count} files, every source file of ${folder_list}")
