// Resource ids of zoltview.exe.
#pragma once

#define IDR_MAINFRAME 128    // microscope mode
#define IDR_ASTROFRAME 129   // astronomy mode
#define ID_APP_EXIT 0xE141
