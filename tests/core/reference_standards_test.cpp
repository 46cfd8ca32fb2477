// SPDX-License-Identifier: GPL-3.0-or-later
// The register of reference standards: its file, the temperature of a standard's resistance
// through its certificate, and what makes a standard unusable.
#include <gtest/gtest.h>

#include <cmath>

#include "core/calibration/reference_standards.h"
#include "test_files.h"

namespace {

core::ReferenceStandard cvdStandard()
{
    core::ReferenceStandard standard;
    standard.id = "SIM-REF";
    standard.type = "Pt100 (simulated)";
    standard.equation = core::StandardEquation::Cvd;
    standard.cvd = {100.0183, 3.90872E-3, -5.7712E-7, -4.2051E-12};
    standard.certificate = "C-2025/117";
    standard.issuer = "National lab";
    standard.traceability = "Traceable to ITS-90 through the national standards";
    standard.calibrated = "2025-03-04";
    standard.due = "2026-03-04";
    standard.expandedUncertainty = 0.01;
    standard.coverageFactor = 2;
    standard.rangeLow = -80;
    standard.rangeHigh = 420;
    return standard;
}

core::ReferenceStandard sprtStandard()
{
    core::ReferenceStandard standard;
    standard.id = "SPRT-0417";
    standard.type = "25.5 ohm SPRT";
    standard.equation = core::StandardEquation::Its90;
    standard.rtpw = 25.54321;
    standard.its90 = {{4, standard.rtpw, {-1.2345e-4, -1.1e-5}},
                      {7, standard.rtpw, {-1.18e-4, -1.05e-5, 1.9e-6}}};
    standard.expandedUncertainty = 0.0015;
    standard.rangeLow = -189.3442;
    standard.rangeHigh = 660.323;
    return standard;
}

TEST(ReferenceStandards, FileKeepsEveryStandardExactly)
{
    const std::vector<core::ReferenceStandard> standards{cvdStandard(), sprtStandard()};
    const core::StandardsLoad load = core::readStandards(core::standardsText(standards));
    ASSERT_TRUE(load.ok);
    EXPECT_TRUE(load.skipped.empty());
    EXPECT_EQ(load.standards, standards);

    TempDir dir;
    const auto path = core::standardsFile(dir.path());
    EXPECT_EQ(path.filename(), "standards.ini");
    // No file yet: an empty register.
    EXPECT_TRUE(core::loadStandards(path).ok);
    EXPECT_TRUE(core::loadStandards(path).standards.empty());
    ASSERT_TRUE(core::saveStandards(path, standards).ok);
    EXPECT_EQ(core::loadStandards(path).standards, standards);
    EXPECT_NE(core::findStandard(standards, "sprt-0417"), nullptr);
    EXPECT_EQ(core::findStandard(standards, "SPRT-0418"), nullptr);
}

// A file written by hand: what cannot be used is skipped with the reason, the rest loads.
TEST(ReferenceStandards, UnusableSectionsAreSkippedWithTheirReason)
{
    const std::string text =
        "[Standard1]\nID=GOOD\nEquation=CVD\nR0=100\nA=3.9083e-3\nB=-5.775e-7\nC=-4.183e-12\n"
        "[Standard2]\nID=NO-R0\nEquation=CVD\nA=3.9e-3\nB=0\nC=0\n"
        "[Standard3]\nID=good\nR0=100\nA=3.9e-3\nB=0\nC=0\n"
        "[Standard5]\nID=SPRT\nEquation=ITS-90\nRTPW=25.5\nSubrange10=-1.2e-4\nDue=2026-02-30\n"
        "[Standard6]\nID=SPRT2\nEquation=its-90\nRTPW=25.5\nSubrange7=-1.2e-4,1e-5\n"
        "[Standard7]\nID=LATER\nR0=100,5\nA=3.9e-3\nB=0\nC=0\n"
        "[Standard9]\nID=LAST\nR0=99.99\nA=3.9e-3\nB=0\nC=0\nRangeLow=100\nRangeHigh=0\n"
        "[Standard10]\nID=FINE\nEquation=ITS-90\nRTPW=25.5\nSubrange10=-1.2e-4\n";
    const core::StandardsLoad load = core::readStandards(text);
    ASSERT_EQ(load.standards.size(), 2u);
    EXPECT_EQ(load.standards[0].id, "GOOD");
    EXPECT_EQ(load.standards[1].id, "FINE");
    EXPECT_EQ(load.standards[1].its90.front().rtpw, 25.5);
    ASSERT_EQ(load.skipped.size(), 6u);
    const char* reasons[] = {"R0 must be positive", "the ID is taken",
                             "Dates are written",   "coefficients of at least one subrange",
                             "R0 must be positive", "low end must not lie above"};
    for (std::size_t i = 0; i < load.skipped.size(); ++i)
        EXPECT_NE(load.skipped[i].find(reasons[i]), std::string::npos) << load.skipped[i];
}

TEST(ReferenceStandards, TemperatureThroughTheCertificate)
{
    const core::ReferenceStandard cvd = cvdStandard();
    for (double t = -80; t <= 420; t += 12.5) {
        const double r = core::cvdResistance(cvd.cvd, t);
        EXPECT_NEAR(*core::standardTemperature(cvd, r), t, 1e-9) << t;
        EXPECT_NEAR(core::standardSensitivity(cvd, t), core::cvdSensitivity(cvd.cvd, t), 1e-15);
    }
    EXPECT_EQ(core::standardSubrange(cvd, 110), 0);

    // An SPRT certified in subranges 4 and 7: each side of the triple point of water reads
    // with its own coefficients.
    const core::ReferenceStandard sprt = sprtStandard();
    for (double t = -189.3442; t <= 660.323; t += 7.3) {
        const core::Its90Calibration& own = t < 0.01 ? sprt.its90[0] : sprt.its90[1];
        const double r = *core::its90Resistance(own, t);
        EXPECT_NEAR(*core::standardTemperature(sprt, r), t, 1e-8) << t;
        EXPECT_EQ(core::standardSubrange(sprt, r), own.subrange) << t;
    }
    EXPECT_DOUBLE_EQ(core::standardUncertainty(sprt), 0.00075);

    // The certificate's range and due date.
    EXPECT_TRUE(core::standardCovers(cvd, -80));
    EXPECT_FALSE(core::standardCovers(cvd, 421));
    EXPECT_FALSE(core::standardPastDue(cvd, core::makePlainTime(2026, 3, 4, 23, 59)));
    EXPECT_TRUE(core::standardPastDue(cvd, core::makePlainTime(2026, 3, 5)));
    EXPECT_FALSE(core::standardPastDue(sprt, core::makePlainTime(2099, 1, 1)));  // no due date

    EXPECT_EQ(core::standardEquationText(cvd),
              "CVD R0=100.0183 A=0.00390872 B=-5.7712e-07 C=-4.2051e-12");
    EXPECT_EQ(core::standardEquationText(sprt),
              "ITS-90 R(TPW)=25.54321 subrange 4: a=-0.00012345, b=-1.1e-05; subrange 7: "
              "a=-0.000118, b=-1.05e-05, c=1.9e-06");
}

TEST(ReferenceStandards, DatesAreIsoDates)
{
    EXPECT_EQ(core::parseIsoDate("2026-12-14"), core::makePlainTime(2026, 12, 14));
    EXPECT_EQ(core::parseIsoDate(" 2024-2-29 "), core::makePlainTime(2024, 2, 29));
    for (const char* bad :
         {"2025-02-29", "26-12-14", "14/12/2026", "2026-13-01", "2026-12-14x", ""})
        EXPECT_FALSE(core::parseIsoDate(bad)) << bad;
    EXPECT_EQ(core::formatIsoDate(core::makePlainTime(2026, 1, 5, 13, 7)), "2026-01-05");
}

}  // namespace
