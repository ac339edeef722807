# Writes OUTPUT, a C++ source that holds the run's page (page.html with the
# style and the scripts put in their places) as the pieces around its three
# places for the run: the title (<!--quorvane:title-->), the heading
# (<!--quorvane:header-->) and the run's data (<!--quorvane:data-->).
# Usage: cmake -DSOURCE_DIR=<view> -DOUTPUT=<file.cpp> -P embed_page.cmake

cmake_minimum_required(VERSION 3.25)

file(READ ${SOURCE_DIR}/page.html page)
file(READ ${SOURCE_DIR}/view.css style)
set(script "")
foreach(name IN ITEMS scene panel controls)
  file(READ ${SOURCE_DIR}/${name}.js text)
  string(APPEND script "${text}")
endforeach()
string(REPLACE "/*quorvane:style*/" "${style}" page "${page}")
string(REPLACE "/*quorvane:script*/" "${script}" page "${page}")

set(delimiter "quorvane_page")
string(FIND "${page}" ")${delimiter}\"" clash)
if(clash GREATER_EQUAL 0)
  message(FATAL_ERROR "the page holds the raw string's end )${delimiter}\"")
endif()
set(pieces "")
foreach(place IN ITEMS title header data)
  string(FIND "${page}" "<!--quorvane:${place}-->" at)
  if(at LESS 0)
    message(FATAL_ERROR "page.html has no <!--quorvane:${place}-->")
  endif()
  string(SUBSTRING "${page}" 0 ${at} before)
  string(LENGTH "<!--quorvane:${place}-->" length)
  math(EXPR after "${at} + ${length}")
  string(SUBSTRING "${page}" ${after} -1 page)
  string(APPEND pieces "    R\"${delimiter}(${before})${delimiter}\",\n")
endforeach()
string(APPEND pieces "    R\"${delimiter}(${page})${delimiter}\",\n")

file(WRITE ${OUTPUT}.new "// Made by view/embed_page.cmake from view/page.html and what it includes.
#include \"view/page_assets.h\"

namespace quorvane::view::detail {

const std::array<std::string_view, 4> kPagePieces = {
${pieces}};

}  // namespace quorvane::view::detail
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
