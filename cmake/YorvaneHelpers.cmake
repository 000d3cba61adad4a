# Shared library with a SONAME, explicit exports only.
#   yorvane_add_shared_library(name SOURCES ... [PUBLIC_INCLUDE dir] [LIBS ...])
function(yorvane_add_shared_library name)
  cmake_parse_arguments(ARG "" "PUBLIC_INCLUDE" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  # Installed, a public library finds the private ones in lib/yorvane/ and
  # a private one finds its neighbours beside it.
  set_target_properties(${name} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    PREFIX "lib"
    INSTALL_RPATH "$ORIGIN:$ORIGIN/yorvane")
  if(ARG_PUBLIC_INCLUDE)
    target_include_directories(${name} PUBLIC
      $<BUILD_INTERFACE:${ARG_PUBLIC_INCLUDE}>
      $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/yorvane>)
  endif()
  if(ARG_LIBS)
    target_link_libraries(${name} ${ARG_LIBS})
  endif()
  # clang leaves the sanitizer runtime's symbols undefined in shared
  # libraries (the program brings the runtime), so only plain builds can
  # insist on every symbol being resolved.
  if(NOT YORVANE_SANITIZE AND NOT YORVANE_FUZZ)
    target_link_options(${name} PRIVATE LINKER:--no-undefined)
  endif()
endfunction()

# One GoogleTest program, registered with CTest case by case. FIXTURES names
# CTest fixtures (set-up tests) that every case needs; COST, about the
# seconds a case takes, makes CTest start long ones first.
#   yorvane_add_test(name SOURCES ... [LIBS ...] [LABELS ...] [FIXTURES ...] [COST s])
function(yorvane_add_test name)
  cmake_parse_arguments(ARG "" "COST" "SOURCES;LIBS;LABELS;FIXTURES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    YORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    YORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(_properties "")
  if(ARG_LABELS)
    list(APPEND _properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_FIXTURES)
    list(APPEND _properties FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  if(ARG_COST)
    list(APPEND _properties COST "${ARG_COST}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES ${_properties})
endfunction()

# Adds every direct sub-folder that has a CMakeLists.txt, so units owned by
# different people can be added without editing a shared list.
function(yorvane_add_subdirectories)
  file(GLOB _entries LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _entries)
  foreach(dir ${_entries})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
