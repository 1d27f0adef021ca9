// Width folding of the platform's locale services.
//
// LCMapStringW with LCMAP_HALFWIDTH folds full-width forms to their half-width counterparts:
// U+FF01..U+FF5E to U+0021..U+007E and the ideographic space U+3000 to U+0020; every other unit
// is copied unchanged. Only this mapping exists here.
#pragma once

#include <cstdint>

using LCID = uint32_t;
using DWORD = uint32_t;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr DWORD LCMAP_HALFWIDTH = 0x00400000;

// Maps sourceLength units of source (-1: up to and including its terminating zero) into
// destination, writing at most destinationCapacity units. Returns the number of units written;
// 0 when nothing fits or the flags ask for a mapping other than LCMAP_HALFWIDTH.
int LCMapStringW(LCID locale, DWORD flags, const char16_t* source, int sourceLength, char16_t* destination,
                 int destinationCapacity);
