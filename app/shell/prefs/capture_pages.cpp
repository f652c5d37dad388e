// Stand-in capture pages (see capture_pages.h).
#include "app/shell/prefs/capture_pages.h"

#include "app/shell/prefs/prefs_common.h"
#include "app/shell/prefs/prefs_res.h"

CAbsentPrefsPage::CAbsentPrefsPage(const char* title_key, const WCHAR* english) : CMFCPropertyPage(IDD_PREFS_ABSENT) {
  zv::prefs::SetPageTitle(this, m_psp, m_title, zv::prefs::Text(title_key, english));
}

CQuickSavePage::CQuickSavePage() : CAbsentPrefsPage("ids_zoltview_preferences_quicksave", L"Quick Save") {}
CRecordPage::CRecordPage() : CAbsentPrefsPage("ids_zoltview_preferences_record", L"Record") {}
CAutoastroPage::CAutoastroPage(BOOL raw) : CAbsentPrefsPage("ids_autocapture", L"Capture"), m_bRaw(raw) {}
