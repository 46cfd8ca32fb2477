// While this object lives, the process runs in an installed locale with a decimal comma (C and
// C++ global locale), as a user's desktop may; tests check that nothing the program reads or
// writes changes. active() is false when no such locale is installed (the test then skips).
#pragma once

#include <clocale>
#include <cstdio>
#include <locale>
#include <string>

class Decimal_comma_locale
{
public:
    static constexpr const char* missing =
        "no locale with a decimal comma is installed (scripts/install-deps makes one)";

    Decimal_comma_locale()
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
    ~Decimal_comma_locale()
    {
        if (!name_) return;
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
    }
    Decimal_comma_locale(const Decimal_comma_locale&) = delete;
    Decimal_comma_locale& operator=(const Decimal_comma_locale&) = delete;

    bool active() const { return name_ != nullptr; }
    const char* name() const { return name_; }
    // printf writes 1.5 as "1,5": the locale really is in force.
    static bool printf_uses_comma()
    {
        char probe[32];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        return std::string(probe) == "1,5";
    }

private:
    const char* name_ = nullptr;
};
