# kv_embed_starter(OUTPUT FOLDER): writes OUTPUT, a source file that carries every file below
# FOLDER as kv::builder::starter_files(), and re-runs the configuration when one changes.
function(kv_embed_starter output folder)
  file(GLOB_RECURSE files RELATIVE ${folder} CONFIGURE_DEPENDS ${folder}/*)
  list(SORT files)
  set(text "// Generated from ${folder} by cmake/EmbedStarter.cmake; do not edit.\n")
  string(APPEND text "#include \"builder/new_command.h\"\n\nnamespace kv::builder {\n\nnamespace {\n\n")
  string(APPEND text "constexpr StarterFile k_files[] = {\n")
  foreach(file ${files})
    file(READ ${folder}/${file} content)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${folder}/${file})
    string(APPEND text "    {\"${file}\", R\"kvstarter(${content})kvstarter\"},\n")
  endforeach()
  string(APPEND text "};\n\n}  // namespace\n\nstd::span<const StarterFile> starter_files() { return k_files; }\n\n}  // namespace kv::builder\n")
  # Copied only when it changed, so that a new configuration does not rebuild it.
  file(WRITE ${output}.new "${text}")
  configure_file(${output}.new ${output} COPYONLY)
endfunction()
