# The man pages are written in scdoc's plain-text format beside the program
# they describe and built to roff with the program.
include_guard(GLOBAL)
include(GNUInstallDirs)

find_program(SCDOC_EXECUTABLE scdoc)
if(NOT SCDOC_EXECUTABLE)
  message(FATAL_ERROR "scdoc builds the man pages (Debian: scdoc; scripts/install-deps installs it)")
endif()

# quorvane_add_man_page(SOURCE): builds SOURCE (NAME.SECTION.scd, in the
# current source folder) to NAME.SECTION in the current build folder, as part
# of every build, and installs it in the section's folder. The target is
# NAME_man_page.
function(quorvane_add_man_page source)
  string(REGEX REPLACE "\\.scd$" "" page ${source})
  string(REGEX MATCH "[0-9]$" section ${page})
  string(REGEX REPLACE "\\.[0-9]$" "" name ${page})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${page})
  add_custom_command(
    OUTPUT ${output}
    COMMAND sh -c "\"$0\" < \"$1\" > \"$2\"" ${SCDOC_EXECUTABLE}
            ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${output}
    DEPENDS ${source}
    COMMENT "Building the man page ${page}"
    VERBATIM)
  add_custom_target(${name}_man_page ALL DEPENDS ${output})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
