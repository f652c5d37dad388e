// The capture-graph library vidlink.dll: DirectShow graphs around a camera, a capture device or a
// video file, the newest frame for drawing, stills, recordings through our own writers, the
// overlays, and the overlay records (marker_) kept in the registry. A graph is an opaque handle
// (null = none). Notices reach windows only by posted messages.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/vidlink/overlay/overlay.h"

typedef struct VidlinkGraph* HVIDLINK;

// The source passed to vidlink_device (the live window's source record): identifier, display
// name, kind (a vidlink::SourceKind: 1 own camera, 2 network camera, 3 DirectShow device, 5 broadcast,
// 6 stream URL).
struct VidlinkSource {
  WCHAR* id;
  WCHAR* name;
  int32_t kind;
};

// One entry of vidlink_enum_device's array, which ends with an entry whose path is null.
struct VidlinkDeviceInfo {
  WCHAR* path;
  WCHAR* name;
  int32_t kind;
};

// One offered format (80 bytes): width and height are the second and third int32.
struct VidlinkCapability {
  int32_t index;
  int32_t width;
  int32_t height;
  int32_t bit_count;
  uint32_t subtype;             // the first four bytes of the subtype GUID (the FourCC or RGB code)
  int32_t still;                // 1 for the still pin's formats
  int64_t min_frame_interval;   // 100-ns units
  int64_t max_frame_interval;
  uint8_t reserved[40];
};
static_assert(sizeof(VidlinkCapability) == 80);

// The watermark record of vidlink_set_water (16 bytes): transparency in percent and a 24-bit
// packed DIB, or null to remove the watermark. The library keeps its own copy.
struct VidlinkWaterRecord {
  uint8_t transparency;
  uint8_t unused[7];
  const void* picture;
};
static_assert(sizeof(VidlinkWaterRecord) == 16);

// The grey-level region of vidlink_set_greycalibration, in video pixels.
struct VidlinkRegion {
  float left, top, right, bottom;
};

extern "C" {
// Library set-up (once, by the main frame): the registry place, the SDK names, the message numbers
// posted to a graph's view (graph event, video size, recording state, dark-field progress, frame
// recorded), the network-camera switch, the astronomy flag, and the frame with its device-change
// message.
BOOL WINAPI vidlink_init(HKEY root, const WCHAR* company, const WCHAR* application, const WCHAR* camera_sdk,
                         const WCHAR* network_sdk, UINT msg_graph_notify, UINT msg_video_size, UINT msg_graph_state,
                         UINT msg_dfc_progress, UINT msg_record_frame, int network_cameras, int astronomy, HWND frame,
                         UINT msg_devices_changed);
void WINAPI vidlink_fini();
// Where vidlink_start_capture_micro puts its recordings (the user's video folder by default).
void WINAPI vidlink_set_record_folder(const WCHAR* folder);

// The video-input devices; pattern (a regular expression over the lower-case device path) keeps
// only matching DirectShow devices. Free with vidlink_free_dsvi.
VidlinkDeviceInfo* WINAPI vidlink_enum_device(const WCHAR* pattern, int astronomy);
void WINAPI vidlink_free_dsvi(VidlinkDeviceInfo* list);

HVIDLINK WINAPI vidlink_device(HWND frame, HWND view, const VidlinkSource* source);
HVIDLINK WINAPI vidlink_file(HWND frame, HWND view, const WCHAR* path);
HRESULT WINAPI vidlink_start(HVIDLINK h, HWND notify, UINT msg_still, int trigger, int still_match);
void WINAPI vidlink_stop(HVIDLINK h);
int WINAPI vidlink_get_state(HVIDLINK h);
HRESULT WINAPI vidlink_set_state(HVIDLINK h, int state);
int WINAPI vidlink_fPreviewing(HVIDLINK h);
int WINAPI vidlink_fCapturing(HVIDLINK h);
int WINAPI vidlink_fBroadcasting(HVIDLINK h);
int WINAPI vidlink_fSource(HVIDLINK h);
int WINAPI vidlink_fDialog(HVIDLINK h);
void* WINAPI vidlink_get_interface(HVIDLINK h, const IID* iid);

int WINAPI vidlink_get_capability(HVIDLINK h, void** list);
int WINAPI vidlink_get_stillimage_capability(HVIDLINK h, void** list);
void WINAPI vidlink_free_capability(void* list);
int WINAPI vidlink_video_size(HVIDLINK h, int* width, int* height);
int WINAPI vidlink_stillimage_size(HVIDLINK h, int* width, int* height);
int WINAPI vidlink_set_esize(HVIDLINK h, int index, int still);
int WINAPI vidlink_has_stillimage(HVIDLINK h);

// Grabs into a block sized for a 24-bit picture of the video (or still) size. Mode 1 (own cameras
// only) writes a raw frame instead: 8-bit samples, rows from the top, the mosaic's FourCC in
// biCompression ("RGGB", or "YYYY" for a grey camera).
int WINAPI vidlink_can_grabber(HVIDLINK h, int mode);
int WINAPI vidlink_grabber(HVIDLINK h, void* block, int mode, int still, int left, int top, int right_margin,
                           int bottom_margin);
int WINAPI vidlink_can_grabber_stillimage(HVIDLINK h);
int WINAPI vidlink_grabber_stillimage(HVIDLINK h);
int WINAPI vidlink_draw(HVIDLINK h, HDC dc, const RECT* rect, int video_width, int video_height);

int WINAPI vidlink_start_capture_micro(HVIDLINK h);
int WINAPI vidlink_start_capture_astro(HVIDLINK h, const WCHAR* path, int seconds, int frames);
int WINAPI vidlink_stop_capture(HVIDLINK h);
// The reason the last recording ended early (empty when it did not); the text's length.
int WINAPI vidlink_get_capture_error(HVIDLINK h, WCHAR* text, int size);
// The file of the running or last recording (empty before the first); the text's length.
int WINAPI vidlink_get_capture_file(HVIDLINK h, WCHAR* text, int size);
HRESULT WINAPI vidlink_start_broadcast(HVIDLINK h);
HRESULT WINAPI vidlink_stop_broadcast(HVIDLINK h);
// The address the broadcast listens on as the user chose it (http://0.0.0.0:8090/ for every interface),
// empty when the graph does not broadcast; the length of the text.
int WINAPI vidlink_get_broadcast_address(HVIDLINK h, WCHAR* text, int size);
int WINAPI vidlink_openbroadcat(HWND owner, WCHAR* address);

int WINAPI vidlink_get_seek(HVIDLINK h, LONGLONG* duration);
int WINAPI vidlink_get_pos(HVIDLINK h, LONGLONG* position);
int WINAPI vidlink_set_pos(HVIDLINK h, LONGLONG position);
int WINAPI vidlink_get_property(HVIDLINK h, WCHAR first[32], WCHAR second[32]);
int WINAPI vidlink_dialog(HVIDLINK h, int index);
int WINAPI vidlink_view_property(HVIDLINK h, HWND owner);
int WINAPI vidlink_notify(HVIDLINK h, WPARAM wparam, LPARAM lparam);

int WINAPI vidlink_set_scale(HVIDLINK h, int preview_length, const WCHAR* preview_text, int still_length,
                             const WCHAR* still_text, const WCHAR* magnification);
int WINAPI vidlink_set_water(HVIDLINK h, const VidlinkWaterRecord* record);
int WINAPI vidlink_set_markergeo(HVIDLINK h, const vidlink::MarkerGeo* record);
int WINAPI vidlink_set_markertxt(HVIDLINK h, const vidlink::MarkerTxt* record);
int WINAPI vidlink_water_can(HVIDLINK h);
LONGLONG WINAPI vidlink_water_move(HVIDLINK h, int dx, int dy);
int WINAPI vidlink_water_rotate(HVIDLINK h, int step);
int WINAPI vidlink_water_movedlg(HVIDLINK h, HWND owner);
int WINAPI vidlink_water_rotatedlg(HVIDLINK h, HWND owner);
int WINAPI vidlink_markergeo_can(HVIDLINK h);
LONGLONG WINAPI vidlink_markergeo_move(HVIDLINK h, int dx, int dy);

int WINAPI vidlink_get_fbs(HVIDLINK h, int id, int* value);
int WINAPI vidlink_put_fbs(HVIDLINK h, int id, int value);
int WINAPI vidlink_set_greycalibration(HVIDLINK h, const VidlinkRegion* region, HWND window, UINT message);
int WINAPI vidlink_put_Capture(HVIDLINK h, int format);
int WINAPI vidlink_put_Trigger(HVIDLINK h, int mode, int state);
int WINAPI vidlink_get_flip(HVIDLINK h);
int WINAPI vidlink_put_flip(HVIDLINK h, int bits, int mask);
int WINAPI vidlink_get_negative(HVIDLINK h);
int WINAPI vidlink_put_negative(HVIDLINK h, int on);
int WINAPI vidlink_get_chrome(HVIDLINK h);
int WINAPI vidlink_put_chrome(HVIDLINK h, int mono);
int WINAPI vidlink_has_dfc(HVIDLINK h);
int WINAPI vidlink_is_dfc(HVIDLINK h);
int WINAPI vidlink_dfc_enable(HVIDLINK h, int on);
int WINAPI vidlink_dfc_capture(HVIDLINK h, int count);
int WINAPI vidlink_dfc_import(HVIDLINK h, const WCHAR* path);
int WINAPI vidlink_dfc_export(HVIDLINK h, const WCHAR* path);
int WINAPI vidlink_dfc_reset(HVIDLINK h, int width, int height);
void WINAPI vidlink_get_framerate(int* limit, int* baseline);
void WINAPI vidlink_set_framerate(int limit, int baseline);

// The overlay records, kept under <root>\Software\<company>\<application>\vidlink.
void WINAPI marker_init(HKEY root, const WCHAR* company, const WCHAR* application);
void WINAPI marker_fini();
BOOL WINAPI marker_get_markertxt(vidlink::MarkerTxt* record);
BOOL WINAPI marker_set_markertxt(const vidlink::MarkerTxt* record);
BOOL WINAPI marker_get_markergeo(vidlink::MarkerGeo* record);
// Stores the record with the given rotation (thousandths of a degree).
BOOL WINAPI marker_set_markergeo(const vidlink::MarkerGeo* record, int rotation);
int WINAPI marker_get_captureafter();
void WINAPI marker_set_captureafter(int on);
}
