# The include check of the dependency rule (cmake/check_includes.cmake) on a
# folder of includes it must refuse and allow: it fails and names exactly
# the refused ones, under a rule that forbids Qt and under one that allows it
# (as the rules of ui/, app/ and plot/ do).
# Usage: cmake -DROOT=<project> -P dependency_rule_test.cmake

cmake_minimum_required(VERSION 3.25)

set(file "tests/cmake/dependency_rule_fixture/includes.h")

# Checks the fixture under FORBID (a comma-separated list) and expects the
# refusals that follow, in order.
function(expect_refusals forbid)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT} -DFOLDER=tests/cmake/dependency_rule_fixture
            -DFORBID=${forbid} -P ${ROOT}/cmake/check_includes.cmake
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(status EQUAL 0)
    message(FATAL_ERROR "FORBID ${forbid}: the check passed a folder that breaks the rule:\n${output}")
  endif()
  string(REGEX MATCHALL "[^\n]*: includes [^\n]*" reported "${output}")
  if(NOT reported STREQUAL ARGN)
    list(JOIN ARGN "\n" expected_text)
    list(JOIN reported "\n" reported_text)
    message(FATAL_ERROR "FORBID ${forbid}: expected:\n${expected_text}\nreported:\n${reported_text}")
  endif()
endfunction()

expect_refusals(Qt,cli,ui,app,runs
    "${file}: includes <QString> (Qt)"
    "${file}: includes <QtCore/QObject> (Qt)"
    "${file}: includes <qglobal.h> (Qt)"
    "${file}: includes \"cli/options.h\" (cli/)"
    "${file}: includes \"../../../ui/tbody.h\" (ui/)"
    "${file}: includes <app/application.h> (app/)"
    "${file}: includes \"runs/state_file.h\" (runs/)")
expect_refusals(cli,ui
    "${file}: includes \"cli/options.h\" (cli/)"
    "${file}: includes \"../../../ui/tbody.h\" (ui/)")
