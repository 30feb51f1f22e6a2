/*
 * Checks that QV_TRY leaves the enclosing function at the first error and otherwise yields the
 * value, including one that can only be moved.
 */
#include "base/try.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Text = std::expected<std::string, std::string>;

std::expected<int, std::string> number(bool ok) {
    if (!ok) return std::unexpected("no number");
    return 7;
}

std::expected<void, std::string> step(bool ok) {
    if (!ok) return std::unexpected("step failed");
    return {};
}

std::expected<std::unique_ptr<int>, std::string> owned(int value) {
    return std::make_unique<int>(value);
}

// The counter goes up only after both tries succeed, so it shows whether anything ran past an
// error.
Text describe(bool number_ok, bool step_ok, int* steps_run) {
    int value = QV_TRY(number(number_ok));
    QV_TRY(step(step_ok));
    ++*steps_run;
    return std::to_string(value);
}

TEST(Try, TheFirstErrorIsReturnedAndNothingAfterItRuns) {
    struct Case {
        bool number_ok;
        bool step_ok;
        Text expected;
        int steps_run;
    };
    // In the last case both steps would fail; "no number" is expected because number() is tried
    // first.
    for (const Case& c :
         {Case{true, true, "7", 1}, Case{false, true, std::unexpected("no number"), 0},
          Case{true, false, std::unexpected("step failed"), 0}, Case{false, false, std::unexpected("no number"), 0}}) {
        int steps_run = 0;
        EXPECT_EQ(describe(c.number_ok, c.step_ok, &steps_run), c.expected);
        EXPECT_EQ(steps_run, c.steps_run);
    }
}

TEST(Try, AValueThatCanOnlyBeMovedIsMovedOut) {
    // The return type must be spelled out: the macro returns a std::unexpected and the last line
    // an int, which deduction could not reconcile.
    auto read = []() -> std::expected<int, std::string> {
        std::unique_ptr<int> value = QV_TRY(owned(41));
        return *value + 1;
    };
    EXPECT_EQ(read(), 42);
}

}  // namespace
