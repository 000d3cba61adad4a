# ymdview's debug overlays on builder fixtures (included by CMakeLists.txt).
if(TARGET ymdview AND TARGET ymdbuilder)
  add_library(e2e_ymd_overlay_fixture STATIC ymdview_overlay_fixture.cpp)
  target_include_directories(e2e_ymd_overlay_fixture PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(e2e_ymd_overlay_fixture PUBLIC ymdbuilder)

  e2e_add_test(ymdview_overlays_e2e_tests
    SOURCES ymdview_overlays_e2e_tests.cpp
    LIBS e2e_ymd_overlay_fixture
    LABELS e2e x11
    DEPENDS ymdview)
  target_compile_definitions(ymdview_overlays_e2e_tests PRIVATE
    YMDVIEW_PROGRAM="$<TARGET_FILE:ymdview>")
endif()
