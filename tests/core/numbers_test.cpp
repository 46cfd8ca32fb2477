// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "core/base/encoding.h"
#include "core/base/numbers.h"
#include "core/base/plain_time.h"
#include "core/recording/recording.h"
#include "decimal_comma_locale.h"

namespace {

using core::parseValue;

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(ParseValue, Table)
{
    struct Case
    {
        const char* text;
        double expected;  // NaN: not a number expected
    };
    const Case cases[] = {
        {" 21.5432", 21.5432}, {"21.5432", 21.5432}, {"\t-0.5 ", -0.5}, {"+3", 3},
        {"1.5E-3", 0.0015},    {"1.5e+3", 1500},     {".5", 0.5},       {"108.41234", 108.41234},
        {"INF", inf},          {"-Inf", inf},        {"inf", inf},      {" 12 inf", inf},
        {"   nan", NAN},       {"nan", NAN},         {"", NAN},         {"   ", NAN},
        {"21,5", NAN},         {"1.5x", NAN},        {"--1", NAN},      {"+-1", NAN},
        {"0x10", NAN},         {"1e", NAN},          {"e5", NAN},       {"1 2", NAN},
        {"1e400", inf},        {"-1e400", -inf},     {"1e-400", 0},
    };
    for (const auto& c : cases) {
        const double v = parseValue(c.text);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(v)) << '"' << c.text << "\" gave " << v;
        else
            EXPECT_EQ(v, c.expected) << '"' << c.text << '"';
    }
}

TEST(NormalizeDecimal, EveryComma)
{
    EXPECT_EQ(core::normalizeDecimal("1,385,5"), "1.385.5");
    EXPECT_EQ(core::normalizeDecimal("21.5"), "21.5");
    EXPECT_EQ(core::normalizeDecimal(""), "");
}

TEST(IsFiniteValue, CheckedAsSinglePrecision)
{
    EXPECT_TRUE(core::isFiniteValue(21.5));
    EXPECT_TRUE(core::isFiniteValue(-3.4e38));
    EXPECT_TRUE(core::isFiniteValue(std::numeric_limits<float>::max()));
    EXPECT_FALSE(core::isFiniteValue(1e39));
    EXPECT_FALSE(core::isFiniteValue(-1e39));
    EXPECT_FALSE(core::isFiniteValue(inf));
    EXPECT_FALSE(core::isFiniteValue(NAN));
    // The largest double that still rounds to FLT_MAX, and the first that rounds to infinity.
    EXPECT_TRUE(core::isFiniteValue(std::nextafter(0x1.ffffffp127, 0.0)));
    EXPECT_FALSE(core::isFiniteValue(0x1.ffffffp127));
    EXPECT_TRUE(std::isinf(core::toSingle(1e39)));
    EXPECT_TRUE(std::isinf(core::toSingle(-1e39)) && core::toSingle(-1e39) < 0);
    EXPECT_EQ(core::toSingle(108.41234), 108.41234f);
    EXPECT_TRUE(std::isnan(core::toSingle(NAN)));
}

TEST(Format, PrintfForms)
{
    EXPECT_EQ(core::formatFixed(21.5432, 4, 9), "  21.5432");
    EXPECT_EQ(core::formatFixed(-21.5, 3, 8), " -21.500");
    EXPECT_EQ(core::formatFixed(12345678.5, 1, 4), "12345678.5");
    EXPECT_EQ(core::formatFixed(2.5, 5, 1, ","), "2,50000");
    EXPECT_EQ(core::formatFixed(2.5, 5, 0, "\xD9\xAB"),
              "2\xD9\xAB"
              "50000");
    EXPECT_EQ(core::formatFixed(NAN, 4, 9), "      nan");
    EXPECT_EQ(core::formatFixed(-inf, 4, 9), "     -inf");
    EXPECT_EQ(core::formatExponent(0.00012345, 5), "1.23450E-04");
    EXPECT_EQ(core::formatExponent(-3.9083e-3, 5, ","), "-3,90830E-03");
    EXPECT_EQ(core::formatExponent(1e300, 2), "1.00E+300");
    EXPECT_EQ(core::formatScientific(0.0012346, 5), "1.2346E-003");
    EXPECT_EQ(core::formatScientific(12345.67, 5, ","), "1,2346E+004");
    EXPECT_EQ(core::formatScientific(1e-120, 5), "1.0000E-120");
    EXPECT_EQ(core::formatGeneral(21.54320, 7), "21.5432");
    EXPECT_EQ(core::formatGeneral(21.5, 7, ","), "21,5");
}

// The fast formatter of the sample lines must write exactly what printf writes.
TEST(Format, FloatFixedMatchesPrintf)
{
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_real_distribution<float> moderate(-2000.0f, 2000.0f);
    char fast[core::maxFloatFixedChars];
    char reference[128];
    for (int i = 0; i < 200000; ++i) {
        float v;
        if (i % 2 == 0) {
            const std::uint32_t b = bits(random);
            std::memcpy(&v, &b, sizeof v);
        } else {
            v = moderate(random);
        }
        const int precision = 3 + i % 3;
        const int width = 7 + i % 3;
        const auto n = core::formatFloatFixedTo(fast, v, precision, width);
#ifdef _WIN32
        // MinGW's printf drops the sign of a negative NaN, which the files keep ("-nan", as
        // glibc and the formatter write it on both systems).
        if (std::isnan(v)) continue;
#endif
        std::snprintf(reference, sizeof reference, "%*.*f", width, precision,
                      static_cast<double>(v));
        ASSERT_EQ(std::string(fast, n), reference) << "bits of " << v;
    }
    // Ties round to even, as printf does: 0.125 is exact in binary.
    EXPECT_EQ(std::string(fast, core::formatFloatFixedTo(fast, 0.125f, 2, 0)), "0.12");
    EXPECT_EQ(std::string(fast, core::formatFloatFixedTo(fast, -0.0f, 4, 9)), "  -0.0000");
}

TEST(Utf8, ValidTextKeptOtherBytesReadAsCp1251)
{
    EXPECT_TRUE(core::isValidUtf8("plain"));
    EXPECT_TRUE(core::isValidUtf8("\xD0\x9F\xD1\x80\xD0\xB8"));  // Cyrillic
    EXPECT_FALSE(core::isValidUtf8("\xCF\xF0\xE8"));             // the same in cp1251
    EXPECT_FALSE(core::isValidUtf8("\xC0\x80"));                 // overlong
    EXPECT_FALSE(core::isValidUtf8("\xED\xA0\x80"));             // surrogate
    EXPECT_FALSE(core::isValidUtf8("\xE2\x82"));                 // cut short
    // Text of Russian Windows: each byte in code page 1251, through all three UTF-8 lengths.
    const struct
    {
        const char* bytes;
        const char* utf8;
    } cases[] = {
        {"\xD0\x9F", "\xD0\x9F"},  // valid UTF-8 stays
        {"\xCF\xF0\xE8\xE2\xE5\xF2", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},  // Привет
        {"a\xE9", "a\xD0\xB9"},                                            // й, not é
        {"\xA8\xB8\xB9 5\xB0", "\xD0\x81\xD1\x91\xE2\x84\x96 5\xC2\xB0"},  // Ёё№ 5°
        {"\x88\x96\x98", "\xE2\x82\xAC\xE2\x80\x93\xEF\xBF\xBD"},          // €, –, unassigned
    };
    for (const auto& c : cases) EXPECT_EQ(core::toUtf8(c.bytes), c.utf8) << c.bytes;
}

// A user locale with a decimal comma must change neither parsing nor any text the program
// stores.
TEST(Locale, DecimalCommaLocaleDoesNotLeak)
{
    const DecimalCommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << DecimalCommaLocale::missing;
    EXPECT_TRUE(locale.printfUsesComma())
        << locale.name() << " did not switch printf to a decimal comma";

    EXPECT_EQ(parseValue(" 21.5432"), 21.5432);
    EXPECT_TRUE(std::isnan(parseValue("21,5")));
    EXPECT_EQ(parseValue("1e400"), inf);
    EXPECT_EQ(core::formatFixed(21.5432, 4, 9), "  21.5432");
    EXPECT_EQ(core::formatSampleLine(
                  1.0, core::Measurement{{21.5432f, 108.41234f, 21.6001f, 108.43567f}}),
              "1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567");
    EXPECT_EQ(
        core::formatPlainTime(core::makePlainTime(2026, 12, 14, 9, 30, 5), "dd/mm/yyyy hh:nn:ss"),
        "14/12/2026 09:30:05");
}

}  // namespace
