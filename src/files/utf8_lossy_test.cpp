#include "files/utf8_lossy.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8Lossy, ReplacesEachMaximalInvalidPart)
{
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    const std::string_view r = "\xEF\xBF\xBD";
    const std::vector<Case> cases{
        {"plain.png", "plain.png"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xF0\x9F\x93\xB7.png", "\xF0\x9F\x93\xB7.png"},
        {"a\xFFz", "a\xEF\xBF\xBDz"},
        {"\xC3", r},                              // cut after the lead byte
        {"\xE2\x82", r},                          // one part for a cut three-byte sequence
        {"\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: every byte stands alone
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond U+10FFFF
        {"\xF0\x9F\x93x", "\xEF\xBF\xBDx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files::utf8_lossy(c.in), c.out) << testing::PrintToString(std::string(c.in));
        EXPECT_EQ(files::is_valid_utf8(c.in), c.in == c.out);
    }
}

}  // namespace
