// The few declarations of the TWAIN protocol this program uses to talk to an image source through
// the data source manager: the manager's entry point, the identity record and the operations' codes.
#pragma once

#include <windows.h>

#include <cstdint>

namespace zv::twain {

using TwUInt16 = uint16_t;
using TwUInt32 = uint32_t;
using TwBool = uint16_t;
using TwMemRef = void*;

#pragma pack(push, 2)
// The sizes and offsets are the protocol's, fixed by the two-byte packing around these records; a
// field added, dropped or reordered would make the manager read the wrong bytes.
struct TwVersion {
  TwUInt16 MajorNum, MinorNum, Language, Country;
  char Info[34];
};
// Under the packing SupportedGroups sits at offset 50, right after the two protocol numbers, and
// the record takes 156 bytes; natural alignment would push it to 52.
struct TwIdentity {
  TwUInt32 Id;
  TwVersion Version;
  TwUInt16 ProtocolMajor, ProtocolMinor;
  TwUInt32 SupportedGroups;
  char Manufacturer[34], ProductFamily[34], ProductName[34];
};
struct TwUserInterface {
  TwBool ShowUI, ModalUI;
  HANDLE hParent;
};
// pEvent points at the Windows message offered to the source, and TWMessage brings back the
// source's own notice, such as MSG_XFERREADY.
struct TwEvent {
  TwMemRef pEvent;
  TwUInt16 TWMessage;
};
struct TwPendingXfers {
  TwUInt16 Count;
  TwUInt32 EOJ;
};
// A fixed-point number worth Whole + Frac / 65536, so 300.5 is Whole 300 and Frac 32768.
struct TwFix32 {
  int16_t Whole;
  uint16_t Frac;
};
struct TwImageInfo {
  TwFix32 XResolution, YResolution;
  int32_t ImageWidth, ImageLength;
  int16_t SamplesPerPixel, BitsPerSample[8], BitsPerPixel;
  TwBool Planar;
  int16_t PixelType;
  TwUInt16 Compression;
};
#pragma pack(pop)

using DsmEntryProc = TwUInt16(WINAPI*)(TwIdentity* origin, TwIdentity* dest, TwUInt32 group, TwUInt16 data,
                                       TwUInt16 message, TwMemRef memory);

// data groups, data types, messages, return codes
constexpr TwUInt32 DG_CONTROL = 0x0001, DG_IMAGE = 0x0002;
constexpr TwUInt16 DAT_CAPABILITY = 0x0001, DAT_EVENT = 0x0002, DAT_IDENTITY = 0x0003, DAT_PARENT = 0x0004,
                   DAT_PENDINGXFERS = 0x0005, DAT_STATUS = 0x0008, DAT_USERINTERFACE = 0x0009, DAT_IMAGEINFO = 0x0101,
                   DAT_IMAGENATIVEXFER = 0x0104;
constexpr TwUInt16 MSG_GETDEFAULT = 0x0003, MSG_RESET = 0x0007, MSG_XFERREADY = 0x0101, MSG_CLOSEDSREQ = 0x0102,
                   MSG_CLOSEDSOK = 0x0103, MSG_OPENDSM = 0x0301, MSG_CLOSEDSM = 0x0302, MSG_OPENDS = 0x0401,
                   MSG_CLOSEDS = 0x0402, MSG_USERSELECT = 0x0403, MSG_DISABLEDS = 0x0501, MSG_ENABLEDS = 0x0502,
                   MSG_PROCESSEVENT = 0x0601, MSG_ENDXFER = 0x0701, MSG_GET = 0x0001;
// Zero is not the only good answer: a finished image transfer reports TWRC_XFERDONE, and an event
// call answers TWRC_DSEVENT or TWRC_NOTDSEVENT.
constexpr TwUInt16 TWRC_SUCCESS = 0, TWRC_FAILURE = 1, TWRC_CHECKSTATUS = 2, TWRC_CANCEL = 3, TWRC_DSEVENT = 4,
                   TWRC_NOTDSEVENT = 5, TWRC_XFERDONE = 6;

}   // namespace zv::twain
