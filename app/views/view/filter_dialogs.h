// The parameter dialogs of the OpenCV filters, as the image view runs them: each is modal, previews
// on the view's image through the view's refresh routine and applies its filter itself, answering
// IDOK when the filter was applied and anything else when it was cancelled (having restored the
// preview). A dialog that is not available answers nothing and the view disables its command.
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
  void* view;                    // handed back to refresh
  void (*refresh)(void* view);   // drops the view's display copy and repaints
  CWnd* parent;
};

// Whether the dialog exists in this build.
bool FilterDialogAvailable(FilterDialog dialog);
// Runs the dialog; 0 when it is not available.
INT_PTR RunFilterDialog(FilterDialog dialog, const FilterDialogHost& host);
