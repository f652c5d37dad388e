// The batch-save dialog (template 391): the folder the images without a file of their own are saved
// into. OK only with a folder that can be fully qualified; it is then stored as the "Auto" folder.
#pragma once

#include "platform/afx/afxwin.h"

constexpr UINT kBatchSaveTemplate = 391, kBatchSaveFolderEdit = 1014, kBatchSaveBrowse = 1032;

class CBatchSaveDlg : public CDialog {
 public:
  explicit CBatchSaveDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  WCHAR m_szFolder[MAX_PATH] = {};   // the chosen folder, fully qualified, after OK
  // The folder the field starts with, and where OK stores the chosen one (the application's
  // settings); null: the field starts empty and nothing is stored.
  static BOOL (*s_LoadFolder)(WCHAR path[MAX_PATH]);
  static void (*s_StoreFolder)(const WCHAR* path);
};
