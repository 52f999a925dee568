# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu.
# The programs and tests run here under qemu-user, with the target's C
# library from /usr/aarch64-linux-gnu (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KESTROW_QEMU_AARCH64 qemu-aarch64)
if(KESTROW_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTROW_QEMU_AARCH64} -L /usr/${triple})
endif()
