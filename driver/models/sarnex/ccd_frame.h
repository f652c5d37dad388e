// Frame geometry of the CCD boards and the interlaced line copy that assembles a frame from its five
// USB packets, and the colour board's remosaic into an "RGGB" Bayer mosaic.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::models::sarnex {

struct CcdGeometry {
  uint32_t width;           // bytes per line
  uint32_t height;          // rows of the frame (two fields)
  uint32_t linesPerField;   // height / 2
  uint32_t packetBytes;     // every packet but the last of a frame
  uint32_t packetsPerFrame;

  constexpr uint32_t FrameBytes() const { return width * height; }
  constexpr uint32_t LastPacketBytes() const { return FrameBytes() % packetBytes; }
  constexpr uint32_t ExpectedBytes(uint32_t packetCount) const {
    return packetCount + 1 == packetsPerFrame ? LastPacketBytes() : packetBytes;
  }
};

inline constexpr CcdGeometry kMonoGeometry{748, 578, 289, 95744, 5};
inline constexpr CcdGeometry kColourGeometry{748, 576, 288, 95744, 5};
inline constexpr uint32_t kMonoCameraBufferBytes = 457540;
inline constexpr uint32_t kColourCameraBufferBytes = 456044;
inline constexpr uint32_t kTransferBytes = 0x17600;
inline constexpr uint8_t kBulkPipe = 0x82;
inline constexpr uint32_t kReadTimeoutMs = 7208000;

struct CcdFieldState {
  uint32_t field = 1;   // the first field fills the odd rows
  uint32_t line = 0;
};

// Copies one completed transfer into the frame (geometry.FrameBytes() bytes), line by line into its
// interlaced row. `packetCount` is the number of packets of this frame already taken. A packet whose
// length is not the expected one restarts the state at field 1, line 0 and answers false.
bool CcdCopyPacket(const CcdGeometry& geometry, CcdFieldState& state, uint32_t packetCount, const uint8_t* packet,
                   size_t bytesReturned, uint8_t* frame);

// The colour CCD frames' remosaic to "RGGB" is the transport's RemosaicCcdFrame
// (driver/core/transport/frame_helpers.h).

}   // namespace zv::models::sarnex
