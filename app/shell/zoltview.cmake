# The application zoltview.exe (winelib).
add_winelib_executable(zoltview GUI UNICODE SOURCES ${CMAKE_CURRENT_LIST_DIR}/win_main.cpp)
target_include_directories(zoltview PRIVATE "${PROJECT_SOURCE_DIR}")
# zoltview.rc also includes the editing windows' resources (app/views/edit/ui/edit_ui.rc), the ST4
# dialog's (app/views/live/st4_dialog.rc) and the preferences' (app/shell/prefs/prefs.rc): icons compiled apart would number their images from 1 again
# and clash.
set(_zv_edit_ui "${PROJECT_SOURCE_DIR}/app/views/edit/ui")
file(GLOB ZV_ST4_RC_DEPENDS "${PROJECT_SOURCE_DIR}/app/views/live/st4_dialog*" "${PROJECT_SOURCE_DIR}/app/views/live/res/*.ico")
winelib_add_resources(zoltview "${PROJECT_SOURCE_DIR}/resources/zoltview.rc"
                      INCLUDES "${_zv_edit_ui}"
                      DEPENDS "${PROJECT_SOURCE_DIR}/resources/zoltview_res.h" ${ZV_FRAME_RESOURCE_FILES}
                              "${_zv_edit_ui}/edit_ui.rc" "${_zv_edit_ui}/undo_pane_res.h" "${_zv_edit_ui}/ruler_res.h"
                              "${_zv_edit_ui}/res_dlg_res.h" "${_zv_edit_ui}/undo_toolbar.bmp"
                              "${_zv_edit_ui}/undo_toolbar_24.bmp" "${_zv_edit_ui}/undo_toolbar_32.bmp"
                              "${_zv_edit_ui}/guide_h.ico" "${_zv_edit_ui}/guide_v.ico"
                              ${ZV_ST4_RC_DEPENDS} ${ZV_PREFS_RC} ${ZV_PREFS_RC_DEPENDS})
# The measurement module's dialogs and cursors.
winelib_add_resources(zoltview ${ZV_LAYERS_RC} DEPENDS ${ZV_LAYERS_RC_DEPENDS})
# The measurement panes' menus, tool bar and dialogs.
winelib_add_resources(zoltview ${ZV_LAYERS_PANES_RC} DEPENDS ${ZV_LAYERS_PANES_RC_DEPENDS})
# The magnification dialog.
winelib_add_resources(zoltview "${PROJECT_SOURCE_DIR}/resources/magn.rc" DEPENDS "${PROJECT_SOURCE_DIR}/resources/magn_res.h")
# The image windows' dialogs (app/views/dialogs is configured after this folder: named by path).
winelib_add_resources(zoltview "${PROJECT_SOURCE_DIR}/app/views/dialogs/image_dialogs.rc"
                      DEPENDS "${PROJECT_SOURCE_DIR}/app/views/dialogs/image_dialogs_res.h")
# The image commands' dialogs.
winelib_add_resources(zoltview "${PROJECT_SOURCE_DIR}/app/adjust/ui/adjust.rc"
                      DEPENDS "${PROJECT_SOURCE_DIR}/app/adjust/ui/adjust_res.h")
winelib_add_resources(zoltview "${PROJECT_SOURCE_DIR}/app/adjust/ui/filter.rc" DEPENDS "${PROJECT_SOURCE_DIR}/app/adjust/ui/filter_res.h")
winelib_add_resources(zoltview "${PROJECT_SOURCE_DIR}/app/adjust/ui/profile3d.rc" DEPENDS "${PROJECT_SOURCE_DIR}/app/adjust/ui/profile3d_res.h")
winelib_add_resources(zoltview "${PROJECT_SOURCE_DIR}/app/processing/ui/filter_dialogs.rc"
                      DEPENDS "${PROJECT_SOURCE_DIR}/app/processing/ui/filter_dialogs_res.h")
winelib_add_resources(zoltview "${PROJECT_SOURCE_DIR}/app/processing/count_ui/count_dialogs.rc"
                      DEPENDS "${PROJECT_SOURCE_DIR}/app/processing/count_ui/count_res.h")
# The live windows' calibration dialog (app/views/live is configured after this folder: named by path).
winelib_add_resources(zoltview "${PROJECT_SOURCE_DIR}/app/views/live/calibrate_dlg.rc"
                      DEPENDS "${PROJECT_SOURCE_DIR}/app/views/live/calibrate_dlg_res.h")
winelib_add_resources(zoltview "${PROJECT_SOURCE_DIR}/app/views/naming/naming.rc" DEPENDS "${PROJECT_SOURCE_DIR}/app/views/naming/naming_res.h")
# The camera pane's sections.
winelib_add_resources(zoltview "${PROJECT_SOURCE_DIR}/app/camera/pane/camera_pane.rc"
                      DEPENDS "${PROJECT_SOURCE_DIR}/app/camera/pane/camera_pane_res.h")
winelib_add_resources(zoltview "${PROJECT_SOURCE_DIR}/app/shell/frame/network_dlg.rc"
                      DEPENDS "${PROJECT_SOURCE_DIR}/app/shell/frame/network_dlg_res.h")
winelib_add_resources(zoltview ${ZV_JOBS_RC} DEPENDS ${ZV_JOBS_RC_DEPENDS})
winelib_add_resources(zoltview ${ZV_FOCUS_UI_RC} DEPENDS ${ZV_FOCUS_UI_RC_DEPENDS})
winelib_add_resources(zoltview "${PROJECT_SOURCE_DIR}/app/views/browse/open_dlg.rc" DEPENDS "${PROJECT_SOURCE_DIR}/app/views/browse/open_dlg_res.h")
winelib_add_resources(zoltview "${PROJECT_SOURCE_DIR}/app/views/browse/batch_save_dlg.rc")
winelib_add_resources(zoltview "${PROJECT_SOURCE_DIR}/app/views/browse/mosaic.rc" DEPENDS "${PROJECT_SOURCE_DIR}/app/views/browse/mosaic_res.h")
target_link_libraries(zoltview PRIVATE zv_md5 zv_image_core zv_layers_ui zv_app_startup)
target_link_libraries(zoltview PRIVATE -lcomctl32 -lole32 -luser32 -lgdi32 -ladvapi32)
zv_copy_exe_beside(zoltview)

# Product files next to zoltview.exe: the configuration of the chosen edition, signed at build time,
# and the splash picture. Both editions' files also land in build/config/ to switch by copying.
set(ZV_PRODUCT "microscope" CACHE STRING "Edition whose configuration goes next to zoltview.exe: microscope or astronomy")
set_property(CACHE ZV_PRODUCT PROPERTY STRINGS microscope astronomy)
set(ZV_EXML_PRIVATE_KEY "${PROJECT_SOURCE_DIR}/tools/exml_make/dev_private_key.pem"
    CACHE FILEPATH "Private key that signs the shipped .exml files (must match ZV_EXML_PUBLIC_MODULUS)")
if(NOT ZV_PRODUCT MATCHES "^(microscope|astronomy)$")
  message(FATAL_ERROR "ZV_PRODUCT must be microscope or astronomy")
endif()
set(_zv_config_out "${CMAKE_BINARY_DIR}/config")
set(_zv_product_files "")
foreach(edition microscope astronomy)
  set(_out "${_zv_config_out}/zoltview-${edition}.exml")
  add_custom_command(OUTPUT "${_out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_zv_config_out}"
    COMMAND exml_make "${PROJECT_SOURCE_DIR}/resources/config/${edition}.xml" "${ZV_EXML_PRIVATE_KEY}" "${_out}"
    DEPENDS exml_make "${PROJECT_SOURCE_DIR}/resources/config/${edition}.xml" "${ZV_EXML_PRIVATE_KEY}"
    COMMENT "Signing the ${edition} configuration" VERBATIM)
  list(APPEND _zv_product_files "${_out}")
endforeach()
add_custom_command(OUTPUT "${WINELIB_BIN_DIR}/zoltview.exml"
  COMMAND ${CMAKE_COMMAND} -E copy "${_zv_config_out}/zoltview-${ZV_PRODUCT}.exml" "${WINELIB_BIN_DIR}/zoltview.exml"
  DEPENDS "${_zv_config_out}/zoltview-${ZV_PRODUCT}.exml" VERBATIM)
add_custom_command(OUTPUT "${WINELIB_BIN_DIR}/zoltview.dis"
  COMMAND dis_make "${PROJECT_SOURCE_DIR}/resources/config/splash.bmp" "${WINELIB_BIN_DIR}/zoltview.dis"
  DEPENDS dis_make "${PROJECT_SOURCE_DIR}/resources/config/splash.bmp" VERBATIM)
# The default dye list the colour composite and the dye editor start from (the user's own copy is
# written to the local application data).
add_custom_command(OUTPUT "${WINELIB_BIN_DIR}/zoltview.dye"
  COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/resources/config/zoltview.dye" "${WINELIB_BIN_DIR}/zoltview.dye"
  DEPENDS "${PROJECT_SOURCE_DIR}/resources/config/zoltview.dye" VERBATIM)
add_custom_target(zoltview_product_files ALL
  DEPENDS ${_zv_product_files} "${WINELIB_BIN_DIR}/zoltview.exml" "${WINELIB_BIN_DIR}/zoltview.dis"
          "${WINELIB_BIN_DIR}/zoltview.dye")
add_dependencies(zoltview zoltview_product_files zoltcam zoltnam i18n pictio vidlink)
