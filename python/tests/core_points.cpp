// SPDX-License-Identifier: GPL-3.0-or-later
// The core reader's view of a data file, for the Python tests to compare read_qev with: every
// sample the reader puts into the recording, one line each, "x T1 R1 T2 R2" (x: seconds since
// the recording's day origin, to 17 digits; the values as the floats the recording keeps, to
// 9 digits, nan for none), then a line "layout <n>".
//   qev_core_points FILE             the .qev reader
//   qev_core_points --previous FILE  the previous version's readers (as the window picks one)
#include <cstdio>
#include <cstring>
#include <string>

#include "core/files/data_files.h"
#include "core/recording/recording.h"

int main(int argc, char* argv[])
{
    const bool previous = argc == 3 && std::strcmp(argv[1], "--previous") == 0;
    if (argc != 2 && !previous) {
        std::fprintf(stderr, "usage: qev_core_points [--previous] FILE\n");
        return 1;
    }
    const std::string path = argv[argc - 1];
    core::Recording recording;
    core::LoadResult result;
    try {
        core::FileSource source(path);
        if (!previous)
            result = core::loadQev(source, recording);
        else if (core::hasHeaderMark(source))
            result = core::loadPreviousA(source, recording);
        else
            result = core::loadPreviousB(source, 0, recording);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    recording.publish();
    const auto& samples = recording.samples();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto& sample = samples[i];
        std::printf("%.17g %.9g %.9g %.9g %.9g\n", sample.time - recording.dayOrigin(),
                    static_cast<double>(sample.values[0]), static_cast<double>(sample.values[1]),
                    static_cast<double>(sample.values[2]), static_cast<double>(sample.values[3]));
    }
    std::printf("layout %d\n", static_cast<int>(result.layout));
    return result.ok() ? 0 : 3;
}
