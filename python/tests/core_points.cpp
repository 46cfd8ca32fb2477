// The core reader's view of a data file, for the Python tests to compare read_qev with: every
// sample the reader hands its sink, one line each, "x T1 R1 T2 R2" (x: chart time with the
// time origin 0; values to 17 digits, nan for none), after a line "layout <n>".
//   qev_core_points FILE           the .qev reader
//   qev_core_points --previous FILE  the previous version's readers (as the window picks one)
#include <cstdio>
#include <cstring>
#include <string>

#include "core/data_files.h"

namespace {

class PrintingSink final : public core::PointSink
{
public:
    void addSample(core::PlainTime x, const std::array<double, 4>& values) override
    {
        std::printf("%.17g %.17g %.17g %.17g %.17g\n", x, values[0], values[1], values[2],
                    values[3]);
    }
};

}  // namespace

int main(int argc, char* argv[])
{
    const bool previous = argc == 3 && std::strcmp(argv[1], "--previous") == 0;
    if (argc != 2 && !previous) {
        std::fprintf(stderr, "usage: qev_core_points [--previous] FILE\n");
        return 1;
    }
    const std::string path = argv[argc - 1];
    core::ValuesStore values;
    PrintingSink sink;
    core::LoadResult result;
    try {
        core::FileSource source(path);
        if (!previous)
            result = core::loadQev(source, 0, values, sink);
        else if (core::hasHeaderMark(source))
            result = core::loadPreviousA(source, values, sink);
        else
            result = core::loadPreviousB(source, 0, values, sink);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    std::printf("layout %d\n", static_cast<int>(result.layout));
    return result.ok() ? 0 : 3;
}
