// Brings a simulated reference camera up through the transport the way its model does, for the tests
// and the benchmark.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "driver/core/simulator/simulated_camera.h"
#include "driver/core/transport/ezusb.h"

class SimulatedOmbrel {
 public:
  explicit SimulatedOmbrel(int instance) {
    RegisterSimulatedCameraOpener();
    // The number becomes two letters, the low base-26 digit first: 0 gives "aa", 27 gives "bb" and
    // 40 gives "ob". Ids stay distinct for 0 to 675, and two fixtures with the same number ask for
    // the same camera.
    id = u"sim:Ombrel48362KPA-" + std::u16string(1, static_cast<char16_t>(u'a' + instance % 26)) +
         std::u16string(1, static_cast<char16_t>(u'a' + instance / 26));
    camera = FindSimulatedCamera(id);
    transport = std::make_unique<CEzusbOmbrel>(nullptr, id.c_str());
  }

  // The calls short-circuit in this order: the board refuses register writes until SelfCheck has
  // passed, and a device that fails the challenge does not get its run state set.
  bool BringUp() {
    return transport->Open() && transport->SelfCheck() && transport->ChallengeDevice() && transport->SetRunState(0);
  }

  // The reference board's sensor start, reduced to the registers that shape the stream.
  bool StartSensor(int index, bool high, uint32_t exposureUs, uint16_t lineLength = 3120) {
    CEzusbOmbrel& t = *transport;
    uint8_t ready = 0;
    if (!t.ReadSonyI2C(0x3010, &ready) || ready != 0x39) return false;
    t.WriteSonyI2C(0x3003, 1);
    t.WriteSonyI2C(0x3001, 1);
    t.WriteSonyBitdepth(high ? 1 : 0);
    t.WriteSonyMode(static_cast<uint16_t>(index));
    t.WriteSonyI2C(0x301B, lineLength & 0xFF);
    t.WriteSonyI2C(0x301C, lineLength >> 8);
    const uint32_t minLines = index ? 660 : 1320;
    auto lines = static_cast<uint32_t>((exposureUs - 3.85) * 150.5 / lineLength);
    if (!lines) lines = 1;
    // The exposure is frame - shutter - 1 lines. With 1000 us and a line length of 3120, lines is
    // 48, so frame stays at 1320 and shutter is 1271; 2000 lines exceed the minimum, so frame
    // grows to 2001 and shutter is 0.
    uint32_t frame = lines < minLines ? minLines : lines + 1, shutter = lines < minLines ? minLines - lines - 1 : 0;
    t.WriteSonyI2C(0x3018, frame & 0xFF);
    t.WriteSonyI2C(0x3019, (frame >> 8) & 0xFF);
    t.WriteSonyI2C(0x301A, (frame >> 16) & 1);
    t.WriteSonyI2C(0x3020, shutter & 0xFF);
    t.WriteSonyI2C(0x3021, (shutter >> 8) & 0xFF);
    t.WriteSonyI2C(0x3022, (shutter >> 16) & 1);
    t.WriteSonyI2C(0x3001, 0);
    t.WriteSonyI2C(0x3000, 0);
    width = index ? 960 : 1920;
    height = index ? 600 : 1200;
    // Four device bytes follow the samples, so an 8-bit frame at index 0 takes 2304004 bytes.
    frameBytes = width * height * (high ? 2 : 1) + 4;
    return t.SetRunState(3);
  }

  std::u16string id;
  std::shared_ptr<SimulatedCamera> camera;
  std::unique_ptr<CEzusbOmbrel> transport;
  uint32_t width = 0, height = 0, frameBytes = 0;
};
