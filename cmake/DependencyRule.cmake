# The direction of the dependencies between the project's folders, checked by
# the build rather than left to goodwill.
#
#   quorvane_dependency_rule(<folder> TARGET <library> FORBID <name>...)
#
# names what the library built from <folder> may not reach; each name is Qt or
# another folder of the project (cli, ui, ...). Configuring fails when the
# library links a forbidden library, directly or through others: one of Qt's,
# or one defined in a forbidden folder. The test dependency_rule.<folder>
# (cmake/check_includes.cmake) fails when a file of the folder includes a
# forbidden header: one of Qt's, or one of a forbidden folder.

function(quorvane_dependency_rule folder)
  cmake_parse_arguments(PARSE_ARGV 1 rule "" "TARGET" "FORBID")
  if(NOT rule_TARGET OR NOT rule_FORBID OR rule_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quorvane_dependency_rule(<folder> TARGET <library> FORBID <name>...)")
  endif()
  set_property(GLOBAL PROPERTY QUORVANE_DEPENDENCY_RULE_${folder} ${rule_TARGET} ${rule_FORBID})
  # At the end of the project's top directory, when every target exists and
  # testing is enabled (a deferred call's arguments are read when it runs,
  # hence the folder's name is written into it now).
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] \
                 CALL _quorvane_apply_dependency_rule [[${folder}]])")
endfunction()

function(_quorvane_apply_dependency_rule folder)
  get_property(rule GLOBAL PROPERTY QUORVANE_DEPENDENCY_RULE_${folder})
  list(POP_FRONT rule target)
  set(forbidden_folders ${rule})
  list(REMOVE_ITEM forbidden_folders Qt)

  # Everything the library links, through the targets it links.
  set(closure "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    if(item IN_LIST closure)
      continue()
    endif()
    list(APPEND closure ${item})
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(libraries ${item} LINK_LIBRARIES)
    get_target_property(interface_libraries ${item} INTERFACE_LINK_LIBRARIES)
    foreach(library IN LISTS libraries interface_libraries)
      # Entries of other directories' target_link_libraries are marked ::@...
      if(library MATCHES "^::@" OR library MATCHES "-NOTFOUND$")
        continue()
      endif()
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" library "${library}")
      list(APPEND queue ${library})
    endforeach()
  endwhile()
  list(REMOVE_ITEM closure ${target})

  set(violations "")
  foreach(item IN LISTS closure)
    if("Qt" IN_LIST rule AND item MATCHES "(^|::)Qt[0-9]*(::|[A-Z]|$)|(^|/)libQt[0-9]")
      list(APPEND violations "${item} (Qt)")
    elseif(TARGET ${item})
      get_target_property(imported ${item} IMPORTED)
      get_target_property(source_dir ${item} SOURCE_DIR)
      if(NOT imported)
        file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${source_dir})
        foreach(forbidden IN LISTS forbidden_folders)
          if(where STREQUAL forbidden OR where MATCHES "^${forbidden}/")
            list(APPEND violations "${item} (from ${forbidden}/)")
          endif()
        endforeach()
      endif()
    endif()
  endforeach()
  if(violations)
    list(JOIN violations ", " text)
    message(FATAL_ERROR "${folder}/ (${target}) may not link ${text}")
  endif()

  if(QUORVANE_BUILD_TESTS)
    list(JOIN rule "," forbid)
    add_test(NAME dependency_rule.${folder}
             COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DFOLDER=${folder}
                     -DFORBID=${forbid} -P ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake)
  endif()
endfunction()
