# mg_embed_script(<var> <array> <script> [<chunkname>]): precompiles a script with mg-luac at
# build time into a C++ source that defines `const unsigned char <array>[]` and
# `const std::size_t <array>_size`, and appends that source to the list <var>.
function(mg_embed_script var array script)
  set(chunkname "=${array}")
  if(ARGC GREATER 3)
    set(chunkname "${ARGV3}")
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(out ${dir}/${array}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND mg-luac -n ${chunkname} -c ${array} -o ${out} ${script}
    DEPENDS mg-luac ${script}
    COMMENT "Precompiling ${script}"
    VERBATIM)
  set(${var} ${${var}} ${out} PARENT_SCOPE)
endfunction()
