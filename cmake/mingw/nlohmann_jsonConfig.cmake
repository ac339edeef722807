# nlohmann's JSON library for the Windows cross build: the host's headers
# alone (the library is headers only), without the host's include folder that
# the host's own package adds, whose C library headers are not the target's.
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(quorvane_json_include ${CMAKE_BINARY_DIR}/nlohmann_json/include)
  file(MAKE_DIRECTORY ${quorvane_json_include})
  file(CREATE_LINK /usr/include/nlohmann ${quorvane_json_include}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${quorvane_json_include})
endif()
set(nlohmann_json_FOUND TRUE)
