# WebAssembly build with Debian's emscripten: the programs and tests are
# node programs (CMAKE_CROSSCOMPILING_EMULATOR is node) with the real file
# system under them (NODERAWFS), so kestrow-cli.js reads and writes files
# as kestrow-cli does.
#
# Each program is one .js file with its .wasm inside (SINGLE_FILE): the
# loader of a separate .wasm trips over node's own fetch.  Exceptions are
# caught (they are how every error of a run travels), and memory grows to
# wasm32's 4 GB.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Its C++ library lacks std::bit_cast: platform/wasm/BitCast.h supplies it.
set(CMAKE_CXX_FLAGS_INIT "-fexceptions -include ${CMAKE_CURRENT_LIST_DIR}/../platform/wasm/BitCast.h")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-fexceptions -sNODERAWFS=1 -sSINGLE_FILE=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB")

# emcc's JavaScript optimizer looks for Debian's acorn on node's module path.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
