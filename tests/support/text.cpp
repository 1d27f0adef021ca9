#include "support/text.h"

#include <unicode/ustring.h>

#include <cstdio>

std::string Utf8(const std::u16string& text) {
  std::string out(text.size() * 3 + 1, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                     static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  out.resize(U_SUCCESS(status) ? length : 0);
  return out;
}

std::u16string Utf16(const std::string& text) {
  std::u16string out(text.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  out.resize(U_SUCCESS(status) ? length : 0);
  return out;
}

std::string Show(const SYSTEMTIME& t) {
  if (t.wYear == 0 && t.wMonth == 0 && t.wDay == 0 && t.wHour == 0 && t.wMinute == 0 &&
      t.wDayOfWeek == 0 && t.wSecond == 0 && t.wMilliseconds == 0)
    return "zero";
  char text[80];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
  std::string out = text;
  if (t.wDayOfWeek != 0 || t.wSecond != 0 || t.wMilliseconds != 0) {
    std::snprintf(text, sizeof text, " dow=%u s=%u ms=%u", t.wDayOfWeek, t.wSecond, t.wMilliseconds);
    out += text;
  }
  return out;
}
