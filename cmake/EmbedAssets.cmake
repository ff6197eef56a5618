# Turns every file under a folder into a byte array of a generated .cpp, so the executable
# carries it. The generated table is `const std::vector<TYPE>& FUNC()` in NAMESPACE, declared
# in HEADER; TYPE is any aggregate of two string_views, path ("/a/b.txt") and data.
function(tavro_embed_files target dir header namespace func type)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*)
  list(FILTER files EXCLUDE REGEX "(^|/)\\.")
  list(FILTER files EXCLUDE REGEX "\\.(h|cpp)$")
  set(out ${CMAKE_BINARY_DIR}/generated/${target}.cpp)
  set(inputs)
  foreach(f ${files})
    list(APPEND inputs ${dir}/${f})
  endforeach()
  string(REPLACE ";" "|" joined "${files}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DDIR=${dir} -DOUT=${out} "-DFILES=${joined}" -DHEADER=${header}
            -DNAMESPACE=${namespace} -DFUNC=${func} -DTYPE=${type}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedAssetsRun.cmake
    DEPENDS ${inputs} ${CMAKE_SOURCE_DIR}/cmake/EmbedAssetsRun.cmake
    COMMENT "Embedding ${target}"
    VERBATIM)
  add_library(${target} STATIC ${out})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
endfunction()
