# install() rules, an exported CMake package and pkg-config files for the
# libraries other tools link against.
include(CMakePackageConfigHelpers)

set(_yorvane_export_libs "")
foreach(lib ytxlib ymdlib)
  if(TARGET ${lib})
    list(APPEND _yorvane_export_libs ${lib})
  endif()
endforeach()
foreach(lib sysbase ystdlib physlib)
  if(TARGET ${lib})
    install(TARGETS ${lib} EXPORT YorvaneTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endforeach()

if(_yorvane_export_libs)
  install(TARGETS ${_yorvane_export_libs} EXPORT YorvaneTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/yorvane)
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
  foreach(lib ${_yorvane_export_libs})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${lib}.pc.in ${CMAKE_BINARY_DIR}/${lib}.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/${lib}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endforeach()
endif()
