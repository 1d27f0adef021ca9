// The message of the last input check: SetErrorText replaces it whole and keeps to its bound.
#include "input/error_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// SetErrorText: at most 1023 units including the terminator, one less than the buffer.
TEST(SetErrorTextTest, Table) {
  struct Case {
    size_t length;  // of a message of 'x' units
    size_t kept;
  };
  const Case cases[] = {{0, 0}, {14, 14}, {1021, 1021}, {1022, 1022}, {1023, 1022}, {1024, 1022}, {5000, 1022}};
  for (const Case& c : cases) {
    SetErrorText(u"a longer message that must be replaced entirely");
    g_errorText[ErrorTextCapacity - 1] = u'#';  // the last unit is never written
    std::u16string message(c.length, u'x');
    SetErrorText(message.c_str());
    EXPECT_EQ(std::u16string(g_errorText), message.substr(0, c.kept)) << "message of " << c.length;
    EXPECT_EQ(g_errorText[ErrorTextCapacity - 1], u'#') << "message of " << c.length;
  }
  SetErrorText(u"");
}

}  // namespace
