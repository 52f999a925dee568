# CLI11 for kestrow-cli: Debian's package.  It is header-only, so a cross
# build takes the same headers, through a folder of the build that holds
# them alone: the host's /usr/include on the include path would hide the
# target's own C library headers.  Provides CLI11::CLI11.
if(TARGET CLI11::CLI11)
  return()
endif()
if(NOT CMAKE_CROSSCOMPILING)
  find_package(CLI11 CONFIG REQUIRED)
  return()
endif()
set(KESTROW_CLI11_HEADERS /usr/include/CLI CACHE PATH "The folder of CLI11's CLI.hpp, for cross builds")
if(NOT EXISTS ${KESTROW_CLI11_HEADERS}/CLI.hpp)
  message(FATAL_ERROR "CLI11 not found in ${KESTROW_CLI11_HEADERS} (Debian: libcli11-dev)")
endif()
set(cli11_include ${CMAKE_BINARY_DIR}/cli11)
file(MAKE_DIRECTORY ${cli11_include})
file(CREATE_LINK ${KESTROW_CLI11_HEADERS} ${cli11_include}/CLI SYMBOLIC)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${cli11_include})
