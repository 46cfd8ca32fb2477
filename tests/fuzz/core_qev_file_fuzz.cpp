// loadQev on arbitrary bytes: never crashes or hangs; the result is the same however the reads
// hand out the bytes; a file it accepts keeps its lines as they were (whether kept as text or
// as sample records; in UTF-8) and reads back from its own saved text with the same text and
// points.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/data_files.h"
#include "core/helper.h"
#include "short_reads.h"

namespace {

struct Count final : core::PointSink
{
    std::size_t points = 0;
    double sumX = 0;
    void addPoint(int series, double x, double) override
    {
        if (series < 0 || series > 3) std::abort();
        ++points;
        sumX += x;
    }
};

// The text as the store saves it: every line of `bytes` (broken at CR LF, LF or CR; a break at
// the very end adds no line) as UTF-8 (a line that is not is read as code page 1251), followed
// by CR LF.
std::string savedText(std::string_view bytes)
{
    std::string text;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
        text.append(core::toUtf8(bytes.substr(start, end - start))).append("\r\n");
        start = end + (bytes.substr(end).starts_with("\r\n") ? 2 : 1);
    }
    return text;
}

bool startsWithByteOrderMark(std::string_view bytes)
{
    return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
           bytes.starts_with("\xFE\xFF");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    core::MemorySource source(bytes);
    core::ValuesStore values;
    Count sink;
    const auto result = core::loadQev(source, 1.7e9, values, sink);

    ShortReads pieces = variedReads(bytes);
    core::ValuesStore piecewise;
    Count piecewiseSink;
    const auto inPieces = core::loadQev(pieces, 1.7e9, piecewise, piecewiseSink);
    if (inPieces.status != result.status || inPieces.code != result.code ||
        inPieces.line != result.line || piecewise.text() != values.text() ||
        piecewiseSink.points != sink.points || piecewiseSink.sumX != sink.sumX)
        std::abort();

    if (!result.ok()) {
        if (!values.empty()) std::abort();
        if (result.status == core::LoadStatus::LineTooLong) return 0;
        if (result.status != core::LoadStatus::FormatError) std::abort();
        if (result.code < 1 || result.code > 3) std::abort();
        return 0;
    }
    const std::string text = values.text();
    if (!startsWithByteOrderMark(bytes) && text != savedText(bytes)) std::abort();
    for (std::size_t i = 0; i < values.lineCount(); i += 97) (void)values.line(i);
    core::MemorySource againSource(text);
    core::ValuesStore again;
    Count againSink;
    const auto second = core::loadQev(againSource, 1.7e9, again, againSink);
    if (!second.ok() || again.text() != text || againSink.points != sink.points ||
        againSink.sumX != sink.sumX)
        std::abort();
    return 0;
}
