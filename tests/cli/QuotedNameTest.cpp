#include "cli/QuotedName.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(QuotedName, ControlCharactersAreQuotedAsGnuLsShellEscapeDoes) {
  const struct {
    std::string name, printed;
  } rows[] = {
      // Names a person can read stay as they are, spaces, quotes and non-ASCII letters included.
      {"/tmp/a.swf", "/tmp/a.swf"},
      {"my movie's.swf", "my movie's.swf"},
      {"caf\xC3\xA9.swf", "caf\xC3\xA9.swf"},
      {"", ""},
      // A control character quotes the whole name; each run of them is one $'…' piece.
      {"a\nb.swf", "'a'$'\\n''b.swf'"},
      {"a.swf\n", "'a.swf'$'\\n'"},
      {"\nb", "''$'\\n''b'"},
      {"a\r\t\x01"
       "b",
       "'a'$'\\r\\t\\001''b'"},
      {"del\x7F", "'del'$'\\177'"},
      {"esc\x1B[0m", "'esc'$'\\033''[0m'"},
      // A quote inside a quoted name is closed over, also right after an escape.
      {"it's\n", "'it'\\''s'$'\\n'"},
      {"\n'", "''$'\\n'\\'''"},
      // Where GNU ls 9.1 adds a stray '' (or leaves an escape outside $'…') after meeting a
      // quote, such a name is quoted like any other.
      {"a'b\n", "'a'\\''b'$'\\n'"},
      {"\na'\n", "''$'\\n''a'\\'''$'\\n'"},
      // Bytes that are not UTF-8, and C1 controls, are escaped like control characters.
      {"bad\xFF", "'bad'$'\\377'"},
      {"c1\xC2\x85", "'c1'$'\\302\\205'"},
      {"cut\xC3", "'cut'$'\\303'"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.printed);
    EXPECT_EQ(quotedName(row.name), row.printed);
  }
}

}  // namespace
}  // namespace quillon
