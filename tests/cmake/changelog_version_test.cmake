# The newest entry of debian/changelog must carry the project's version, so
# that the package is never built under another number.
# Usage: cmake -DCHANGELOG=<debian/changelog> -DVERSION=<version> -P changelog_version_test.cmake

cmake_minimum_required(VERSION 3.25)

file(STRINGS ${CHANGELOG} first_line LIMIT_COUNT 1)
if(NOT first_line MATCHES "^quorvane \\(([^)]+)\\) ")
  message(FATAL_ERROR "${CHANGELOG} does not start with an entry of quorvane: ${first_line}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR
    "${CHANGELOG} names version ${CMAKE_MATCH_1}, the project (CMakeLists.txt) ${VERSION}")
endif()
