// The exact reader and the double reader take the same texts as numbers, and the double is the
// correctly rounded value of the exact rational: over the fuzzers' corpus, the forms of the
// conversion tables, random texts of every form, and quotients whose rounding needs every digit.
#include "text/NumberGrammar.h"
#include "text/SysUtils.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

const double kDef = std::bit_cast<double>(std::uint64_t{0x7ff8dead0000beefULL});

std::uint64_t bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

// What the double reader gives, and what the exact reader's value rounds to.
void expectAgree(const std::string& text) {
    const double read = StrToFloatDef(std::string_view(text), kDef);
    exact::Rational value;
    const exact::ReadStatus status = platform::ReadExactNumber(text, value);
    switch (status) {
    case exact::ReadStatus::NotANumber:
        EXPECT_EQ(bits(read), bits(kDef)) << '"' << text << "\" is a number to the double reader";
        EXPECT_TRUE(value.isZero()) << text;
        break;
    case exact::ReadStatus::TooLong:
        EXPECT_EQ(read, 0.0) << '"' << text << "\" is too long to hold exactly, yet not zero";
        break;
    case exact::ReadStatus::Number: {
        double rounded = 0;
        ASSERT_TRUE(exact::ToDouble(value, rounded)) << text;
        // The exact value of a zero has no sign; the double reader keeps the text's.
        if (rounded == 0)
            EXPECT_EQ(read, 0.0) << text;
        else
            EXPECT_EQ(bits(read), bits(rounded)) << '"' << text << "\" reads as " << read
                                                 << ", its exact value rounds to " << rounded;
        break;
    }
    }
}

std::vector<std::string> corpusTexts() {
    std::vector<std::string> texts;
    for (const char* dir : {"fuzz_conversions", "fuzz_cell_block"}) {
        const std::filesystem::path path = std::filesystem::path(LORVIK_CORPUS_DIR) / dir;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            std::ifstream in(entry.path(), std::ios::binary);
            texts.emplace_back(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
        }
    }
    return texts;
}

TEST(ExactReader, AgreesWithTheDoubleReaderOnEveryForm) {
    std::vector<std::string> texts = corpusTexts();
    ASSERT_GE(texts.size(), 3u);
    const std::vector<std::string> forms = {"0",
                                            "-0",
                                            "7",
                                            "−2,5",
                                            "1e3",
                                            "1E+3",
                                            "-1,5e-2",
                                            ".5",
                                            "5.",
                                            "0,1",
                                            "1e-400",
                                            "1e400",
                                            "1.7976931348623157e308",
                                            "1.7976931348623158e308",
                                            "1.797693134862315807e308",
                                            "4.9e-324",
                                            "2.4703282292062327e-324",
                                            "2.4703282292062328e-324",
                                            "1/3",
                                            "-2,5/4",
                                            "0.1/0.3",
                                            "1/0",
                                            "0/0",
                                            "1e400/1e399",
                                            "1/2e308",
                                            "1e300/1e-300",
                                            "1e-200/-1e200",
                                            "1 234,5",
                                            "1\u00A0234",
                                            "1,234.50",
                                            "1.234,50",
                                            "−23 456,789",
                                            "1,234",
                                            "1,000,000",
                                            "abc",
                                            "",
                                            "  ",
                                            "1e",
                                            "9007199254740993",
                                            "9007199254740993/1",
                                            "0x10",
                                            "inf",
                                            "1e-99999999999999999999",
                                            "0." + std::string(400, '0') + "1e400"};
    texts.insert(texts.end(), forms.begin(), forms.end());
    // Random texts of every form: signs, marks, groups, exponents, fractions.
    std::mt19937_64 rng(2718);
    const auto number = [&] {
        std::string s = rng() % 3 == 0 ? "-" : "";
        const int digits = 1 + static_cast<int>(rng() % 30);
        const int mark = rng() % 2 ? static_cast<int>(rng() % static_cast<unsigned>(digits)) : -1;
        for (int d = 0; d < digits; ++d) {
            if (d == mark && d > 0) s += rng() % 2 ? ',' : '.';
            s += static_cast<char>('0' + rng() % 10);
        }
        if (rng() % 3 == 0) {
            s += 'e';
            s += std::to_string(static_cast<int>(rng() % 700) - 350);
        }
        return s;
    };
    for (int i = 0; i < 20000; ++i)
        if (rng() % 2) {
            texts.push_back(number());
        } else {
            std::string fraction = number();
            fraction += '/';
            fraction += number();
            texts.push_back(std::move(fraction));
        }
    for (const std::string& t : texts)
        expectAgree(t);
}

// A quotient of long decimals needs all of their digits to round right: 1 + 2^-52 is the
// nearest double to (2^2700 + 2^2647 + 1) / 2^2700, though its first 800 digits say 1 + 2^-53,
// a tie.
TEST(ExactReader, LongQuotientsRoundOnceToNearest) {
    const mpz_class two2700 = mpz_class(1) << 2700;
    const struct {
        mpz_class p, q;
        double expected;
    } cases[] = {
        {two2700 + (mpz_class(1) << 2647) + 1, two2700, 1 + 0x1p-52},
        {two2700 + (mpz_class(1) << 2647), two2700, 1.0}, // the tie goes to even
        {two2700 + 3 * (mpz_class(1) << 2647), two2700, 1 + 0x1p-51},
        {two2700 + (mpz_class(1) << 2647) - 1, two2700, 1.0},
    };
    for (const auto& c : cases) {
        const std::string text = c.p.get_str() + "/" + c.q.get_str();
        EXPECT_EQ(bits(StrToFloatDef(std::string_view(text), kDef)), bits(c.expected));
        expectAgree(text);
    }
}

} // namespace
