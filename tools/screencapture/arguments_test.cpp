/*
 * Runs parse_arguments over two tables: command lines that must yield a path, and command lines
 * that must fail with an exact message. Both go through the parse() helper, and each failed check
 * names its row by the expected text.
 */
#include "arguments.h"

#include <gtest/gtest.h>

#include <vector>

namespace screencapture {
namespace {

// The views point at string literals, so they stay valid for as long as the tables do.
struct Case {
    std::vector<std::string_view> args;
    std::string expected;  // the path, or the error
};

std::expected<Arguments, std::string> parse(const std::vector<std::string_view>& args) {
    // The span only borrows the vector, but the result owns its path as a string and may outlive
    // it.
    return parse_arguments(std::span<const std::string_view>(args));
}

TEST(Arguments, TheProgramsOwnCommandLineAndItsVariantsGiveThePath) {
    const Case cases[] = {
        {{"-x", "-t", "png", "/tmp/quorvix_1.png"}, "/tmp/quorvix_1.png"},
        {{"-t", "png", "-x", "shot.png"}, "shot.png"},
        {{"-xt", "png", "shot.png"}, "shot.png"},
        {{"-tpng", "shot.png"}, "shot.png"},
        {{"-t", "PNG", "shot.png"}, "shot.png"},
        {{"shot.png"}, "shot.png"},
        {{"-x", "--", "-starts-with-a-dash.png"}, "-starts-with-a-dash.png"},
        {{"-"}, "-"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse(c.args);
        ASSERT_TRUE(parsed.has_value()) << c.expected << ": " << parsed.error();
        EXPECT_EQ(parsed->path, c.expected);
    }
}

TEST(Arguments, OtherFormatsUnknownOptionsAndMissingOrExtraFilesAreRefused) {
    // Options end at the first file name, so in "shot.png -x" the "-x" counts as a second file. In
    // "-xR" the x is accepted first and the error names R alone.
    const Case cases[] = {
        {{}, "no output file given"},
        {{"-x", "-t", "png"}, "no output file given"},
        {{"-t", "jpg", "shot.jpg"}, "unsupported format \"jpg\", only png"},
        {{"-tpdf", "shot.pdf"}, "unsupported format \"pdf\", only png"},
        {{"-x", "-t"}, "option -t needs a format"},
        {{"-i", "shot.png"}, "unknown option -i"},
        {{"-xR", "shot.png"}, "unknown option -R"},
        {{"one.png", "two.png"}, "only one output file can be written"},
        {{"shot.png", "-x"}, "only one output file can be written"},
        {{""}, "the output file name is empty"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse(c.args);
        // A parse that wrongly succeeds has no error to print, so the expected text identifies the
        // row.
        ASSERT_FALSE(parsed.has_value()) << c.expected;
        EXPECT_EQ(parsed.error(), c.expected);
    }
}

}  // namespace
}  // namespace screencapture
