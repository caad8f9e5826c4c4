# Shared helpers for the project's CMake files.

# mg_library(name SOURCES ... [DEPS ...]): one static library per framework folder,
# with the repository root on its include path so includes read "core/base/tstring.h".
function(mg_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    return() # a folder whose code has not arrived yet
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# mg_embed_script(): built-in scripts precompiled into the program by the chunk compiler.
include(${PROJECT_SOURCE_DIR}/tools/mg-luac/EmbedScripts.cmake)
