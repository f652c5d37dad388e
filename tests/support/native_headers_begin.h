// Native library headers in winelib code: included between this file and native_headers_end.h, they
// see no _WIN32 / _WIN64 / WIN32 / WIN64 and declare the Linux library as it was built (OpenCV,
// libtiff and CFITSIO otherwise take their Windows declarations). The two files go in pairs and may
// be included any number of times, so neither has an include guard.
// clang-format off
#pragma push_macro("_WIN32")
#pragma push_macro("_WIN64")
#pragma push_macro("WIN32")
#pragma push_macro("WIN64")
#undef _WIN32
#undef _WIN64
#undef WIN32
#undef WIN64
// clang-format on
