# Settings of the WebAssembly build (emscripten, preset `web`, `make web`).
#
# Everything is built from Debian's emscripten with its prebuilt libraries:
# no ports, nothing downloaded. Exceptions are caught as on the desktop (the
# engine's immediate errors, the tools' usage errors).
add_compile_options(-fexceptions)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)

# A program that runs under Node with the host's file system (NODERAWFS):
# paths on its command line are the host's paths, and it exits with its
# status. Its output lands as DIR/<name>.js + .wasm.
function(morvanel_node_tool target dir)
  target_link_options(${target} PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
endfunction()
