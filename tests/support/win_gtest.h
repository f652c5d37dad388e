// GoogleTest for winelib test programs. gtest takes its Windows code paths under _WIN32 and does not
// compile against Wine's headers; the prebuilt native gtest is used with the Win32 macros hidden.
#pragma once

#pragma push_macro("_WIN32")
#pragma push_macro("_WIN64")
#pragma push_macro("WIN32")
#pragma push_macro("WIN64")
#pragma push_macro("__WIN32__")
#pragma push_macro("__WIN64__")
#pragma push_macro("__WINNT__")
#pragma push_macro("__WINNT")
#undef _WIN32
#undef _WIN64
#undef WIN32
#undef WIN64
#undef __WIN32__
#undef __WIN64__
#undef __WINNT__
#undef __WINNT
#include <gtest/gtest.h>
#pragma pop_macro("__WINNT")
#pragma pop_macro("__WINNT__")
#pragma pop_macro("__WIN64__")
#pragma pop_macro("__WIN32__")
#pragma pop_macro("WIN64")
#pragma pop_macro("WIN32")
#pragma pop_macro("_WIN64")
#pragma pop_macro("_WIN32")
