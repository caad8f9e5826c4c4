# Runs one conformance script with mg-lua and with the reference interpreter and fails unless
# both print exactly the same and exit the same way.
# Arguments: -DMG_LUA=<mg-lua> -DREFERENCE=<lua5.1> -DSCRIPT=<file.lua>
cmake_policy(SET CMP0007 NEW)
if(NOT REFERENCE OR NOT EXISTS "${REFERENCE}")
  message(FATAL_ERROR "reference interpreter lua5.1 not found (install it with `make deps`)")
endif()
get_filename_component(dir "${SCRIPT}" DIRECTORY)
execute_process(COMMAND "${MG_LUA}" "${SCRIPT}" WORKING_DIRECTORY "${dir}"
  OUTPUT_VARIABLE ours ERROR_VARIABLE ours_err RESULT_VARIABLE ours_rc TIMEOUT 120)
execute_process(COMMAND "${REFERENCE}" "${SCRIPT}" WORKING_DIRECTORY "${dir}"
  OUTPUT_VARIABLE ref ERROR_VARIABLE ref_err RESULT_VARIABLE ref_rc TIMEOUT 120)
if(NOT ours_rc STREQUAL ref_rc)
  message(FATAL_ERROR "exit status differs: mg-lua ${ours_rc}, lua5.1 ${ref_rc}\n"
    "mg-lua stderr:\n${ours_err}\nlua5.1 stderr:\n${ref_err}")
endif()
if(NOT ours STREQUAL ref)
  # Point at the first line that differs.
  string(REPLACE "\n" ";" ours_lines "${ours}")
  string(REPLACE "\n" ";" ref_lines "${ref}")
  list(LENGTH ours_lines n_ours)
  list(LENGTH ref_lines n_ref)
  set(line 0)
  while(line LESS n_ours AND line LESS n_ref)
    list(GET ours_lines ${line} a)
    list(GET ref_lines ${line} b)
    if(NOT a STREQUAL b)
      break()
    endif()
    math(EXPR line "${line} + 1")
  endwhile()
  set(a "<end of output>")
  set(b "<end of output>")
  if(line LESS n_ours)
    list(GET ours_lines ${line} a)
  endif()
  if(line LESS n_ref)
    list(GET ref_lines ${line} b)
  endif()
  math(EXPR shown "${line} + 1")
  message(FATAL_ERROR "output differs at line ${shown}:\n  mg-lua: ${a}\n  lua5.1: ${b}\n"
    "mg-lua stderr:\n${ours_err}")
endif()
message(STATUS "same output (${SCRIPT})")
