// The application object of the extended layer.
#include "platform/afx/afxwin.h"

IMPLEMENT_DYNAMIC(CWinAppEx, CWinApp)
