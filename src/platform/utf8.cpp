/*
 * Converts text between UTF-16 and UTF-8 through ICU, in two passes each way. A first call with no
 * buffer measures the result, then a string of that length is filled, with U+FFFD standing in for
 * anything ill-formed.
 */
#include "platform/utf8.h"

#include <unicode/ustring.h>

std::string ToUtf8(std::u16string_view text) {
  const auto* source = reinterpret_cast<const UChar*>(text.data());
  const auto sourceLength = static_cast<int32_t>(text.size());
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(nullptr, 0, &length, source, sourceLength, 0xFFFD, nullptr, &status);  // measure
  std::string result(static_cast<size_t>(length), '\0');
  // The measuring pass leaves a buffer-overflow error in status, and ICU calls do nothing while
  // status holds a failure, so status is reset before the second pass.
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(result.data(), length, &length, source, sourceLength, 0xFFFD, nullptr, &status);
  return result;
}

std::u16string FromUtf8(std::string_view text) {
  const auto sourceLength = static_cast<int32_t>(text.size());
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), sourceLength, 0xFFFD, nullptr, &status);  // measure
  std::u16string result(static_cast<size_t>(length), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(result.data()), length, &length, text.data(), sourceLength,
                       0xFFFD, nullptr, &status);
  return result;
}
