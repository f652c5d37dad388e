// The video files the program plays: the patterns of the Open Video and Image Stacking prompts.
#pragma once

#include <windows.h>

constexpr WCHAR kVideoPatterns[] =
    L"*.wmv;*.asf;*.avi;*.mp4;*.m4v;*.3gp;*.3g2;*.3gp2;*.3gpp;*.mov;*.mkv;*.flv;*.rm;*.rmvb;*.h264;*.h265";
