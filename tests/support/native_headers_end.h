// The Win32 macros back after the native headers (see native_headers_begin.h).
// clang-format off
#pragma pop_macro("WIN64")
#pragma pop_macro("WIN32")
#pragma pop_macro("_WIN64")
#pragma pop_macro("_WIN32")
// clang-format on
