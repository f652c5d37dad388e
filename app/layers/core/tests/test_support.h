// Shared fixture: default state, built-in units and a recording of messages.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/layers/core/layer_set.h"
#include "app/layers/core/layer_state.h"
#include "app/layers/core/text_util.h"
#include "app/layers/core/units.h"

namespace zv::layers {

class LayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLayerState();
    LayerState().services.translate = [](const char* key) -> std::u16string {
      std::string k = key;
      if (k == "ids_square") return u"\u00B2";
      if (k == "ids_angle_sym1") return u"\u00B0";
      if (k == "ids_mm") return u"millimetre";
      return Ascii(k);
    };
    LayerState().services.message = [this](const char* key) { messages.push_back(key); };
    BuildSystemUnits(nullptr, 0);
  }
  void TearDown() override {
    LayerState().services.translate = nullptr;
    LayerState().services.message = nullptr;
  }
  std::vector<std::string> messages;
};

// A layer set over a 1000 x 1000 image with one layer that shapes are added to.
class OneLayerTest : public LayersTest {
 protected:
  void SetUp() override {
    LayersTest::SetUp();
    set.image_rect_ = {0, 0, 1000, 1000};
    layer = set.AddLayer(u"a");
  }
  // The set outlives the fixture's own members: no report may reach them while it goes.
  void TearDown() override {
    set.notify = nullptr;
    set.modified = nullptr;
    LayersTest::TearDown();
  }
  template <class T>
  T* Add(T* s) {
    layer->AddShape(s);
    return s;
  }
  CLayerSet set{LayerState()};
  CLayer* layer = nullptr;
};

inline std::string Narrow(const std::u16string& s) {
  return std::string(s.begin(), s.end());
}

}   // namespace zv::layers
