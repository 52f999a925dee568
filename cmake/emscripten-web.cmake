# WebAssembly build for the web page with Debian's emscripten: the same
# compiler settings as the node build, without its file system.  The .wasm
# stays a file of its own: the page inlines it and hands the module its
# bytes, so that the loader never fetches anything.  The
# module's own link options are in web/wasm/.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

set(CMAKE_CXX_FLAGS_INIT "-fexceptions -include ${CMAKE_CURRENT_LIST_DIR}/../platform/wasm/BitCast.h")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-fexceptions -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB")

# emcc's JavaScript optimizer looks for Debian's acorn on node's module path.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
