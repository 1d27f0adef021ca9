/*
 * Converts between UTF-16 and UTF-8 with ICU, putting U+FFFD in place of anything that cannot be
 * converted.
 */
#include "support/text.h"

#include <unicode/ustring.h>


std::string Utf8(const std::u16string& text) {
  // One UTF-16 unit never gives more than three UTF-8 bytes, and a surrogate pair gives four, so
  // this size is enough.
  std::string out(text.size() * 3 + 1, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                     static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  // On an ICU error the result is empty, not partly converted.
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
