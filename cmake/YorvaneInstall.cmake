# install() rules. Public: ytxlib and ymdlib with their headers, an exported
# CMake package (find_package(Yorvane), targets Yorvane::ytxlib and
# Yorvane::ymdlib) and a pkg-config file each. The programs go to bin/.
# Private: the stand-in platform libraries go to lib/yorvane/, without
# headers, development links or exported targets, and only those that an
# installed library or program needs at run time.
include(CMakePackageConfigHelpers)

set(_yorvane_public "")
foreach(lib ytxlib ymdlib)
  if(TARGET ${lib})
    list(APPEND _yorvane_public ${lib})
  endif()
endforeach()
# The programs that install themselves (install(TARGETS ... RUNTIME) beside
# their targets).
set(_yorvane_programs "")
foreach(program ytxview ymdview ytxtool)
  if(TARGET ${program})
    list(APPEND _yorvane_programs ${program})
  endif()
endforeach()

# Adds to ${out} every shared library of this project that `target` loads,
# directly or through the static and interface libraries it links.
function(_yorvane_shared_libraries_of target out)
  set(found ${${out}})
  get_target_property(type ${target} TYPE)
  set(links "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} LINK_LIBRARIES)
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  foreach(item IN LISTS links interface)
    string(REGEX REPLACE "^\\$<(BUILD_INTERFACE|LINK_ONLY|TARGET_FILE):(.*)>$" "\\2" item "${item}")
    if(NOT item OR NOT TARGET ${item} OR item IN_LIST found)
      continue()
    endif()
    get_target_property(imported ${item} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(itemType ${item} TYPE)
    if(itemType STREQUAL "SHARED_LIBRARY")
      list(APPEND found ${item})
    endif()
    _yorvane_shared_libraries_of(${item} found)
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

set(_yorvane_needed "")
foreach(target IN LISTS _yorvane_public _yorvane_programs)
  _yorvane_shared_libraries_of(${target} _yorvane_needed)
endforeach()
list(REMOVE_ITEM _yorvane_needed ${_yorvane_public})
if(_yorvane_needed)
  install(TARGETS ${_yorvane_needed}
    LIBRARY DESTINATION ${YORVANE_PRIVATE_LIBDIR} NAMELINK_SKIP)
endif()

if(_yorvane_public)
  install(TARGETS ${_yorvane_public} EXPORT YorvaneTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(EXPORT YorvaneTargets NAMESPACE Yorvane::
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Yorvane)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/YorvaneConfig.cmake.in
    ${CMAKE_BINARY_DIR}/YorvaneConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Yorvane)
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/YorvaneConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/YorvaneConfig.cmake ${CMAKE_BINARY_DIR}/YorvaneConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Yorvane)
  # The .pc files locate the prefix from where they stand, so an install
  # with --prefix or DESTDIR stays usable.
  file(RELATIVE_PATH YORVANE_PC_TO_PREFIX
    "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
  string(REGEX REPLACE "/$" "" YORVANE_PC_TO_PREFIX "${YORVANE_PC_TO_PREFIX}")
  foreach(lib ${_yorvane_public})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${lib}.pc.in ${CMAKE_BINARY_DIR}/${lib}.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/${lib}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endforeach()
endif()
