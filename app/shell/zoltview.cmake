# The application zoltview.exe (winelib).
add_winelib_executable(zoltview GUI UNICODE SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/main_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win_main.cpp)
target_include_directories(zoltview PRIVATE "${PROJECT_SOURCE_DIR}")
winelib_add_resources(zoltview "${PROJECT_SOURCE_DIR}/resources/zoltview.rc"
                      DEPENDS "${PROJECT_SOURCE_DIR}/resources/zoltview_res.h")
target_link_libraries(zoltview PRIVATE zv_md5 zv_image_core)
target_link_libraries(zoltview PRIVATE -lcomctl32 -lole32 -luser32 -lgdi32)
zv_copy_exe_beside(zoltview)
