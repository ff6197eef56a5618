# Turns every file under a folder into a byte array of a generated .cpp, so the executable
# carries the web client. The generated table is reached through web/assets.h.
function(tavro_embed_assets target dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*)
  list(FILTER files EXCLUDE REGEX "(^|/)\\.")
  list(FILTER files EXCLUDE REGEX "\\.(h|cpp)$")
  set(out ${CMAKE_BINARY_DIR}/generated/web_assets.cpp)
  set(inputs)
  foreach(f ${files})
    list(APPEND inputs ${dir}/${f})
  endforeach()
  string(REPLACE ";" "|" joined "${files}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DDIR=${dir} -DOUT=${out} "-DFILES=${joined}"
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedAssetsRun.cmake
    DEPENDS ${inputs} ${CMAKE_SOURCE_DIR}/cmake/EmbedAssetsRun.cmake
    COMMENT "Embedding web client files"
    VERBATIM)
  add_library(${target} STATIC ${out})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
endfunction()
