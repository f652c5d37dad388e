// The program entry of an application built on the framework: the one CWinApp object runs. A program
// that defines its own wWinMain keeps it; this one is linked only when nothing else provides it.
#include "platform/afx/afxwin.h"

extern "C" int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR cmd_line, int cmd_show) {
  return AfxWinMain(instance, previous, cmd_line, cmd_show);
}
