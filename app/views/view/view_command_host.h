// The image view as the host of the image commands: the view's image, its undo history, its repaint,
// the samples along its selected line and a new image window. Each view makes one on first use
// (CScopeView::CommandHost) and keeps it as long as it lives.
#pragma once

#include "app/adjust/ui/image_command_host.h"

class CScopeView;

class ViewCommandHost final : public ImageCommandHost {
 public:
  explicit ViewCommandHost(CScopeView& view) : m_view(view) {}
  ~ViewCommandHost() = default;

  PackedDib*& Image() override;
  // The step keeps the view's origin and pixel map, so going back to it puts the shapes there too.
  int RecordStep(const WCHAR* step, const PackedDib* image) override;
  int RevertImage() override;
  void DropLastStep() override;
  void Refresh() override;
  // The colours along the one selected line of the view's current layer, from its start towards its
  // end (the end not included).
  int ProfileSamples(std::vector<uint32_t>* samples) override;
  void OpenNewImage(const PackedDib* image) override;

 private:
  CScopeView& m_view;
};
