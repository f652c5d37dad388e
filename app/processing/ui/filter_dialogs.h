// The parameter dialogs of the OpenCV filters, as the image view runs them: each is modal, previews
// on the view's image through the view's refresh routine and applies its filter itself, answering
// IDOK when the filter was applied and anything else when it was cancelled (having restored the
// picture). A dialog that is not available answers nothing and the view disables its command.
#pragma once

#include <windows.h>

#include "app/image/core/dib.h"

class CWnd;

enum class FilterDialog : int {
  kEdgePreservingSmooth,   // CEdgePreservingSmoothDlg, template 1133
  kDetailEnhance,          // CDetailEnhanceDlg, template 1132
  kBilateral,              // CBfDlg, template 1128
  kNonLocalMeans,          // CNlmDlg, template 495
  kUnsharpMask,            // CUnsharpmaskDlg, template 1131
  kClahe,                  // CCLAHEDlg, template 1130
  kLocalColorCorrection,   // CLLCDlg, template 1134
};

struct FilterDialogHost {
  PackedDib** slot;              // the view's image pointer
  void* view;                    // handed back to refresh and restore
  void (*refresh)(void* view);   // drops the view's display copy and repaints
  CWnd* parent;
  // Puts the picture of the view's current undo step back into *slot; 0 when it could not, and the
  // dialog then uses the copy it took when it opened. May be null.
  int (*restore)(void* view) = nullptr;
};

// Whether the dialog exists in this build.
bool FilterDialogAvailable(FilterDialog dialog);
// Runs the dialog; 0 when it is not available.
INT_PTR RunFilterDialog(FilterDialog dialog, const FilterDialogHost& host);

// The non-local-means values from the three slider positions (strength, template, search): the
// strength is used for luminance and colour; both windows odd and at least 1. A strength position
// of 1 or less means no filtering.
struct NlmValues {
  float h;
  int template_window;
  int search_window;
  bool filter;
};
NlmValues NlmValuesFromPositions(int strength, int template_pos, int search_pos);
