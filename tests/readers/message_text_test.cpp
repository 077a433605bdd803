/*
 * Checks the two helpers that put text into messages: QuoteInput, which quotes input and escapes
 * bytes a reader would not see, and JoinAsProse, which strings words together with a conjunction.
 * Both tests are tables of inputs and exact outputs.
 */
#include "readers/message_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kep::readers {
namespace {

struct QuoteCase {
  const char* name;
  std::string text;
  std::string quoted;
};

TEST(QuoteInput, ShowsEveryByteThatWouldNotShow) {
  // Some literals are split in two because a hex escape takes every hex digit after it: "\xbf904"
  // would be read as one escape. The shortened text keeps 57 characters plus three dots, 60
  // between the quotes.
  const QuoteCase cases[] = {
      {"plain text", "RR (ms)", "\"RR (ms)\""},
      {"quotes and backslashes", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"control bytes", "8\x01\t", "\"8\\x01\\x09\""},
      {"byte-order mark",
       "\xef\xbb\xbf"
       "904",
       "\"\\xef\\xbb\\xbf904\""},
      {"no-break space",
       "8\xc2\xa0"
       "12",
       "\"8\\xc2\\xa012\""},
      {"zero-width space",
       "8\xe2\x80\x8b"
       "12",
       "\"8\\xe2\\x80\\x8b12\""},
      {"right-to-left mark",
       "\xe2\x80\x8f"
       "812",
       "\"\\xe2\\x80\\x8f812\""},
      {"bytes that are not UTF-8", "8\xff\xc3", "\"8\\xff\\xc3\""},
      {"overlong form of '/'", "\xc0\xaf", "\"\\xc0\\xaf\""},
      {"visible letters stay", "RR (\xd0\xbc\xd1\x81)", "\"RR (\xd0\xbc\xd1\x81)\""},
      {"long text is shortened", std::string(100, 'x'), "\"" + std::string(57, 'x') + "...\""},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(QuoteInput(c.text), c.quoted) << c.name;
  }
}

TEST(JoinAsProse, JoinsTheLastWordWithItsConjunction) {
  struct Case {
    std::vector<std::string> words;
    const char* text;
  };
  // Commas separate all words but the last two, and no comma stands before the conjunction.
  const Case cases[] = {
      {{}, ""},
      {{"lists"}, "lists"},
      {{"lists", "tables"}, "lists or tables"},
      {{"list", "table", "wfdb"}, "list, table or wfdb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinAsProse(c.words, "or"), c.text) << c.text;
  }
}

}  // namespace
}  // namespace kep::readers
