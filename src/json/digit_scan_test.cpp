/*
 * Checks the 64-byte window classifiers and the comma counter against plain byte-by-byte answers
 * on random text. The generators have fixed seeds, and random_text feeds both tests.
 */
#include "json/digit_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

std::string random_text(std::mt19937& generator, std::size_t length) {
    // Mostly the bytes of byte arrays, with the neighbours of ',' and the digits in ASCII and
    // bytes with the high bit set, where word-at-a-time tricks go wrong first.
    constexpr std::string_view alphabet = "0123456789,,,,+-./:;]\x80\xAC\xB0\xFF";
    // The alphabet holds ',' and '0' again with the top bit set, as \xAC and \xB0. A classifier
    // that ignored that bit would take them for the real characters.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text(length, ' ');
    for (char& c : text) c = alphabet[pick(generator)];
    return text;
}

TEST(JsonDigitScan, VectorAndPortableClassificationAgree) {
    std::mt19937 generator(99);
    for (int round = 0; round < 2000; ++round) {
        const std::string window = random_text(generator, 64);
        const auto fast = json::detail::classify_window(window.data());
        const auto portable = json::detail::classify_window_portable(window.data());
        // A third, bytewise answer is needed: without SSE2 classify_window simply calls the
        // portable version, and comparing those two would prove nothing.
        std::uint64_t comma = 0;
        std::uint64_t digit = 0;
        std::uint64_t zero = 0;
        for (int k = 0; k < 64; ++k) {
            const char c = window[static_cast<std::size_t>(k)];
            comma |= std::uint64_t{c == ','} << k;
            digit |= std::uint64_t{c >= '0' && c <= '9'} << k;
            zero |= std::uint64_t{c == '0'} << k;
        }
        for (const auto& masks : {fast, portable}) {
            ASSERT_EQ(masks.comma, comma) << window;
            ASSERT_EQ(masks.digit, digit) << window;
            ASSERT_EQ(masks.zero, zero) << window;
        }
    }
}

TEST(JsonDigitScan, CountsCommasUpToTheFirstClosingBracket) {
    std::mt19937 generator(5);
    // The vector loop takes 16 bytes a step and sums its lanes after at most 255 steps, 4080
    // bytes, so the sizes around 4096 run past one full batch.
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 4095u, 4096u, 4097u, 70000u}) {
        std::string text = random_text(generator, length);
        // Removes the random brackets, so that the whole text counts first and the bracket placed
        // below is the only one.
        std::ranges::replace(text, ']', ',');
        EXPECT_EQ(json::detail::count_commas_before_bracket(text),
                  static_cast<std::size_t>(std::ranges::count(text, ',')))
            << length;
        for (std::size_t bracket : {length / 3, length / 2 + 1, length - 1}) {
            // Skips positions outside the text. For length 0 the unsigned length - 1 wraps to a
            // huge value and is dropped here too.
            if (bracket >= length) continue;
            std::string cut = text;
            cut[bracket] = ']';
            EXPECT_EQ(json::detail::count_commas_before_bracket(cut),
                      static_cast<std::size_t>(std::count(cut.begin(), cut.begin() + static_cast<long>(bracket), ',')))
                << length << " " << bracket;
        }
    }
}

}  // namespace
