# The libraries of the Windows build, none of which Debian ships for MinGW:
#
# - Boost: only header-only parts are used, taken from the host's
#   /usr/include/boost. Only that folder is put on the include path (through
#   a link in the build tree): /usr/include itself holds glibc's headers,
#   which must not shadow MinGW's.
# - shapelib 1.6.2: its C sources, fetched by scripts/build-windows into
#   TARVANE_SHAPELIB_SOURCE_DIR, built here as a static library with the
#   default hooks of cmake/shapelib_default_hooks.c.
# - GoogleTest: Debian's sources in /usr/src/googletest, built with the cross
#   compiler (tests only; see TARVANE_GOOGLETEST_SOURCE_DIR).
# MinGW's GCC 12 at -O2 warns of an overlapping memcpy inside libstdc++'s
# string concatenation that cannot happen (GCC bug 105329).
list(APPEND TARVANE_WARNINGS -Wno-restrict)

set(TARVANE_BOOST_HEADERS /usr/include/boost CACHE PATH "Boost's headers, used header-only")
set(TARVANE_SHAPELIB_SOURCE_DIR "" CACHE PATH "shapelib 1.6.2's shpopen.c, dbfopen.c and headers")
set(TARVANE_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources")

if(NOT EXISTS ${TARVANE_BOOST_HEADERS}/version.hpp)
  message(FATAL_ERROR "No Boost headers in ${TARVANE_BOOST_HEADERS} (apt-get install libboost-dev)")
endif()
set(boost_root ${CMAKE_BINARY_DIR}/boost-headers)
file(MAKE_DIRECTORY ${boost_root})
file(CREATE_LINK ${TARVANE_BOOST_HEADERS} ${boost_root}/boost SYMBOLIC)
add_library(Boost::headers INTERFACE IMPORTED)
set_target_properties(Boost::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${boost_root}
                                                INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${boost_root})

if(NOT EXISTS ${TARVANE_SHAPELIB_SOURCE_DIR}/shpopen.c)
  message(FATAL_ERROR "TARVANE_SHAPELIB_SOURCE_DIR must hold shapelib's sources "
                      "(scripts/build-windows fetches them)")
endif()
enable_language(C)
add_library(shapelib STATIC ${TARVANE_SHAPELIB_SOURCE_DIR}/shpopen.c
                            ${TARVANE_SHAPELIB_SOURCE_DIR}/dbfopen.c
                            ${CMAKE_CURRENT_LIST_DIR}/shapelib_default_hooks.c)
target_include_directories(shapelib SYSTEM PUBLIC ${TARVANE_SHAPELIB_SOURCE_DIR})
# shapelib's own code is built as it comes: its warnings are not ours.
target_compile_options(shapelib PRIVATE -w)
add_library(shapelib::shapelib ALIAS shapelib)

if(TARVANE_TESTS)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TARVANE_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(library gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${library})
      add_library(GTest::${library} ALIAS ${library})
    endif()
  endforeach()
endif()
