// SPDX-License-Identifier: GPL-3.0-or-later
/* A program linked against qev.lib, the import library for MSVC (by lld, which reads it as
 * link.exe does): it binds qev.dll's exports through it and calls them. */
#include <stdio.h>

#include "qev.h"

static int plugged = 0;

static void on_plug(QevHandle handle)
{
    (void)handle;
    ++plugged;
}

int main(void)
{
    if (!QevInit()) return 1;
    QevSetPlugHandler(on_plug);
    QevEnumerate();
    printf("plugged %d\n", plugged);
    QevSetPlugHandler(NULL);
    QevDeinit();
    return 0;
}
