// SPDX-License-Identifier: GPL-3.0-or-later
// While this object lives, the process runs in an installed locale with a decimal comma (C and
// C++ global locale), as a user's desktop may; tests check that nothing the program reads or
// writes changes. active() is false when no such locale is installed (the test then skips).
#pragma once

#include <clocale>
#include <cstdio>
#include <locale>
#include <string>

class DecimalCommaLocale
{
public:
    static constexpr const char* missing =
        "no locale with a decimal comma is installed (scripts/install-deps makes one)";

    DecimalCommaLocale()
    {
        for (const char* name :
             {"de_DE.UTF-8", "de_DE.utf8", "ru_RU.UTF-8", "ru_RU.utf8", "fr_FR.UTF-8"}) {
            if (std::setlocale(LC_ALL, name)) {
                name_ = name;
                break;
            }
        }
        if (name_) std::locale::global(std::locale(name_));
    }
    ~DecimalCommaLocale()
    {
        if (!name_) return;
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
    }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool active() const { return name_ != nullptr; }
    const char* name() const { return name_; }
    // printf writes 1.5 as "1,5": the locale really is in force.
    static bool printfUsesComma()
    {
        char probe[32];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        return std::string(probe) == "1,5";
    }

private:
    const char* name_ = nullptr;
};
