// A destination buffer for routines that write wide text within a bound.
#pragma once

#include <cstddef>
#include <string>

// A destination that starts as '#' units, so a test sees exactly which units a call wrote.
constexpr size_t CanvasSize = 40;
inline std::u16string Canvas() { return std::u16string(CanvasSize, u'#'); }
