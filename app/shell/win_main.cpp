// Entry point of zoltview.exe: the one application object runs on the framework.
#include "app/shell/startup/scope_app.h"

CScopeApp theApp;

extern "C" int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR cmd_line, int show) {
  return AfxWinMain(instance, previous, cmd_line, show);
}
