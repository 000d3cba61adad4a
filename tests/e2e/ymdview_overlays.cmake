# ymdview's debug overlays on builder fixtures (included by CMakeLists.txt).
if(TARGET e2e_ymdview)
  add_library(e2e_ymd_overlay_fixture STATIC ymdview_overlay_fixture.cpp)
  target_include_directories(e2e_ymd_overlay_fixture PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(e2e_ymd_overlay_fixture PUBLIC e2e_ymdview GTest::gtest)

  # About a minute; three to five under the sanitizers' Debug build.
  e2e_add_test(ymdview_overlays_e2e_tests
    SOURCES ymdview_overlays_e2e_tests.cpp
    LIBS e2e_ymd_overlay_fixture
    LABELS e2e x11
    TIMEOUT 900)

  if(VALGRIND_PROGRAM)
    e2e_add_test(ymdview_overlays_valgrind_tests
      SOURCES ymdview_overlays_valgrind_tests.cpp
      LIBS e2e_ymd_overlay_fixture
      LABELS e2e valgrind no-sanitizer
      TIMEOUT 900)
  endif()
endif()
