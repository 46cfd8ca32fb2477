// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of values the user gives the thermometer, as the pages and qevctl share them: each
// record's first bad field with its name and what it allows.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/device/validation.h"

namespace {

TEST(Validation, WholeAndSingleNumbers)
{
    struct Case
    {
        const char* text;
        std::optional<long long> whole;
        bool single;
    };
    const Case cases[] = {
        {"10", 10, true},
        {" 0010 ", 10, true},
        {"+5", 5, true},
        {"-5", -5, true},
        {"2.5", std::nullopt, true},
        {"1e3", std::nullopt, true},
        {"abc", std::nullopt, false},
        {"", std::nullopt, false},
        {"+-5", std::nullopt, false},
        {"5 5", std::nullopt, false},
        {"9223372036854775807", 9223372036854775807LL, true},
        {"-9223372036854775808", -9223372036854775807LL - 1, true},
        {"9223372036854775808", std::nullopt, true},
        {"inf", std::nullopt, false},
        {"1e39", std::nullopt, false},  // beyond a float
        {"3,5", std::nullopt, false},   // a comma must have become a point before
        // Below the smallest float: a typing error the device would keep as 0.
        {"3.90872E-357", std::nullopt, false},
        {"1e-50", std::nullopt, false},
        {"1e-40", std::nullopt, true},  // a float holds it, with fewer digits
        {"0.000e-400", std::nullopt, true},
        {"-0", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(core::wholeNumber(c.text), c.whole);
        EXPECT_EQ(core::singleNumber(c.text).has_value(), c.single);
    }
}

core::DeviceSettings validSettings()
{
    return {"1", "60", "0", "C", "3", "0", "1"};
}

// The window's ranges, field by field in the record's order; the first bad one is named.
TEST(Validation, Settings)
{
    EXPECT_EQ(core::checkSettings(validSettings()), std::nullopt);
    struct Case
    {
        std::size_t field;
        const char* text;
        bool passes;
    };
    const Case cases[] = {
        {0, "3600", true}, {0, "3601", false}, {0, "0", false},    {0, "", false},
        {1, "1", true},    {1, "3601", false}, {2, "64800", true}, {2, "64801", false},
        {2, "-5", false},  {2, "1.5", false},  {3, "F", true},     {3, "f", true},
        {3, "K", false},   {3, "", false},     {4, "1", true},     {4, "4", false},
        {4, "", false},    {5, "1", true},     {5, "2", false},    {6, "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " " + c.text);
        auto settings = validSettings();
        core::protocol::settingValue(settings, c.field) = c.text;
        // A later field that is bad too is not the one reported.
        if (c.field < 6) settings.filter = "bad";
        const auto error = core::checkSettings(settings);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->field, c.passes ? 6 : c.field);
    }
    const auto error = core::checkSettings({"1", "1", "64801", "C", "1", "0", "0"});
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), "shutdown_time must be a whole number from 0 to 64800");
}

TEST(Validation, FiltersFactorsAndTheOthers)
{
    using core::FieldError;
    const auto field = [](const std::optional<FieldError>& error) {
        return error ? static_cast<int>(error->field) : -1;
    };
    EXPECT_EQ(field(core::checkFilters({"1", "100", "0", "150"})), -1);  // no upper threshold
    EXPECT_EQ(field(core::checkFilters({"0", "100", "0", "1"})), 0);
    EXPECT_EQ(field(core::checkFilters({"1", "101", "0", "1"})), 1);
    EXPECT_EQ(field(core::checkFilters({"1", "1", "-0.5", "1"})), 2);
    EXPECT_EQ(field(core::checkFilters({"1", "1", "0", "1e39"})), 3);
    EXPECT_EQ(core::checkFilters({"1", "1", "0", "x"})->message(),
              "threshold2 must be a number not below 0, with a decimal point");

    EXPECT_EQ(field(core::checkFactors({"100", "3.9083E-3", "-5.775E-7", "-4.183E-12"})), -1);
    EXPECT_EQ(field(core::checkFactors({"100", "3,9083E-3", "-5.775E-7", "x"})), 1);
    EXPECT_EQ(core::checkFactor(3, "inf")->name, "C");
    EXPECT_EQ(field(core::checkReferenceResistance("100.5")), -1);
    EXPECT_EQ(core::checkReferenceResistance("")->name, "resistance");

    for (const char* step : {"abc", "2.5", "0", "-5", "5000", ""})
        EXPECT_EQ(core::checkLogStep(step)->message(), "step must be a whole number from 1 to 3600")
            << step;
    EXPECT_EQ(core::checkLogStep("3600"), std::nullopt);
    EXPECT_EQ(core::checkChannel("2", "channel"), std::nullopt);
    EXPECT_EQ(core::checkChannel("3", "channel")->allowed, "1 or 2");

    for (const std::string_view text :
         {std::string_view("a\nb"), std::string_view("a\rb"), std::string_view("a\0b", 3)})
        EXPECT_TRUE(core::checkLineText(text, "line").has_value());
    EXPECT_EQ(core::checkLineText("temp 21.5\tok", "line"), std::nullopt);
}

TEST(Validation, MeasureOptions)
{
    core::MeasureOptions options;
    ASSERT_EQ(core::checkMeasureOptions({"10", "0.5", "3600"}, options), std::nullopt);
    EXPECT_EQ(options.count, 10);
    EXPECT_EQ(options.interval, 0.5);
    EXPECT_EQ(options.duration, 3600);
    struct Case
    {
        core::MeasureOptionTexts texts;
        const char* field;
    };
    const Case cases[] = {
        {{"abc", "1", "0"}, "count"},      {{"-1", "1", "0"}, "count"},
        {{"1.5", "1", "0"}, "count"},      {{"1", "-1", "0"}, "interval"},
        {{"1", "86401", "0"}, "interval"}, {{"1", "nan", "0"}, "interval"},
        {{"1", "1", "inf"}, "duration"},   {{"1", "1", "1e300"}, "duration"},
    };
    for (const Case& c : cases) {
        core::MeasureOptions untouched;
        const auto error = core::checkMeasureOptions(c.texts, untouched);
        ASSERT_TRUE(error.has_value()) << c.field;
        EXPECT_EQ(error->name, c.field);
        EXPECT_EQ(untouched.count, 0);
    }
}

// KEY=VALUE as qevctl's settings set and filter set take it: the key exactly as it is spelt,
// the value trimmed, a decimal comma a point only where the record asks for it.
TEST(Validation, Assignments)
{
    struct Case
    {
        const char* pair;
        bool decimal;
        std::optional<core::Assignment> assignment;
    };
    const Case cases[] = {
        {"sample_time=10", false, core::Assignment{0, "10"}},
        {"filter= 1 \t", false, core::Assignment{6, "1"}},
        {"unit=", false, core::Assignment{3, ""}},
        {"decimals=2=3", false, core::Assignment{4, "2=3"}},
        {"log_time=1,5", false, core::Assignment{1, "1,5"}},
        {"log_time=1,5", true, core::Assignment{1, "1.5"}},
        {"log_time=1\n2", false, core::Assignment{1, "1\n2"}},
        {"sample_time", false, std::nullopt},
        {"Sample_time=1", false, std::nullopt},
        {" sample_time=1", false, std::nullopt},
        {"=1", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::parseAssignment(c.pair, core::settingNames, c.decimal), c.assignment)
            << c.pair;
}

}  // namespace
