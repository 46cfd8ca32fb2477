// SPDX-License-Identifier: LGPL-2.1-or-later
/* qev-list - lists the connected thermometers as "handle serial", one a line.
 * --simulate[=SERIALS] uses the simulated HID bus with the given comma-separated serials. */
#define _POSIX_C_SOURCE 200809L

#include <limits.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "qev.h"

#ifdef _WIN32
#include <windows.h>
#define QEV_SYSTEM_BACKEND "windows"
#else
#define QEV_SYSTEM_BACKEND "hidraw"
#endif

static int listed = 0;

static void set_variable(const char* name, const char* value)
{
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

#ifdef _WIN32
/* Prints a serial (UTF-16) as UTF-8, the console's code page once main has set it. */
static void print_serial(const wchar_t* serial)
{
    char bytes[1024];
    const int n = WideCharToMultiByte(CP_UTF8, 0, serial, -1, bytes, (int)sizeof bytes, NULL, NULL);
    if (n > 1) fwrite(bytes, 1, (size_t)(n - 1), stdout);
}
#else
/* Prints a serial in the terminal's encoding; what it cannot show becomes '?'. */
static void print_serial(const wchar_t* serial)
{
    char bytes[MB_LEN_MAX];
    mbstate_t state;
    memset(&state, 0, sizeof state);
    for (; *serial; ++serial) {
        const size_t n = wcrtomb(bytes, *serial, &state);
        if (n == (size_t)-1) {
            memset(&state, 0, sizeof state);
            putchar('?');
        } else {
            fwrite(bytes, 1, n, stdout);
        }
    }
}
#endif

static bool print_thermometer(QevHandle handle)
{
    wchar_t serial[256];
    if (QevGetSerialNumber(handle, serial, (int)(sizeof serial / sizeof serial[0])) != QevOk)
        serial[0] = L'\0';
    printf("%ld ", (long)handle);
    print_serial(serial);
    putchar('\n');
    ++listed;
    return true;
}

static int usage(FILE* out)
{
    fprintf(out, "usage: qev-list [--simulate[=SERIALS]]\n");
    return out == stdout ? 0 : 2;
}

int main(int argc, char** argv)
{
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#else
    setlocale(LC_CTYPE, "");
#endif
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (strcmp(arg, "--simulate") == 0) {
            set_variable("QEV_BACKEND", "sim");
        } else if (strncmp(arg, "--simulate=", 11) == 0) {
            set_variable("QEV_BACKEND", "sim");
            set_variable("QEV_SIM_DEVICES", arg + 11);
        } else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            return usage(stdout);
        } else {
            fprintf(stderr, "qev-list: unknown argument: %s\n", arg);
            return usage(stderr);
        }
    }

    if (!QevInit()) {
        const char* backend = getenv("QEV_BACKEND");
        fprintf(stderr, "qev-list: the HID backend \"%s\" cannot start\n",
                backend ? backend : QEV_SYSTEM_BACKEND);
        return 1;
    }
    QevSetEnumerateHandler(print_thermometer);
    QevEnumerate();
    QevSetEnumerateHandler(NULL);
    QevDeinit();
    if (listed == 0) printf("no thermometer connected\n");
    return 0;
}
