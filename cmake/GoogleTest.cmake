# GoogleTest for the unit tests: Debian's package on Linux; for the cross
# builds (Windows, 64-bit ARM, WebAssembly: Debian packages it for none of
# them) built here from Debian's sources in /usr/src/googletest.  Provides GTest::gtest and GTest::gtest_main.
if(TARGET GTest::gtest)
  return()
endif()
if(CMAKE_CROSSCOMPILING)
  set(KESTROW_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  if(EMSCRIPTEN)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)  # the tests run on one thread
  endif()
  add_subdirectory(${KESTROW_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Newer GoogleTest sources name their targets GTest::* themselves.
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  find_package(GTest REQUIRED)
endif()
