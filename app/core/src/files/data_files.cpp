// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/data_files.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <vector>

#include "base/platform.h"
#include "core/base/atomic_file.h"
#include "core/base/encoding.h"
#include "core/base/file_names.h"
#include "core/base/numbers.h"
#include "core/base/regular_file.h"
#include "core/base/text.h"
#include "core/recording/recording.h"

namespace core {

namespace {

constexpr std::size_t readBlock = 1 << 20;

// A line longer than maxLineLength, at its zero-based index.
struct LineTooLong
{
    std::size_t line;
};

// The text of a byte source: a UTF-8 byte-order mark is skipped; after a UTF-16 mark (FF FE
// little-endian, FE FF big-endian) the code units are turned into UTF-8 (an unpaired surrogate
// or an odd last byte into U+FFFD); any other bytes pass as they are.
class TextSource
{
public:
    explicit TextSource(ByteSource& source) : source_(source) {}

    // Reads up to `capacity` (at least 4) bytes of text; 0 at the end.
    std::size_t read(char* buffer, std::size_t capacity)
    {
        if (!started_) start();
        if (encoding_ == Encoding::Bytes) {
            std::size_t n = 0;
            if (position_ < raw_.size()) {  // what start() read ahead
                n = std::min(capacity, raw_.size() - position_);
                std::memcpy(buffer, raw_.data() + position_, n);
                position_ += n;
                return n;
            }
            n = source_.read(buffer, capacity);
            consumed_ += n;
            return n;
        }
        return decode(buffer, capacity);
    }
    // Bytes taken from the source so far, and its size (for progress).
    std::uint64_t consumed() const { return consumed_; }
    std::uint64_t size() const { return source_.size(); }

private:
    enum class Encoding { Bytes, Utf16le, Utf16be };

    // Reads the first bytes and looks for a byte-order mark.
    void start()
    {
        started_ = true;
        raw_.resize(4096);
        std::size_t n = 0;
        while (n < 3) {  // the marks are 2 or 3 bytes; a source may hand out less at a time
            const std::size_t got = source_.read(raw_.data() + n, raw_.size() - n);
            if (got == 0) break;
            n += got;
        }
        raw_.resize(n);
        consumed_ = n;
        const auto starts = [&](std::string_view mark) {
            return n >= mark.size() && std::memcmp(raw_.data(), mark.data(), mark.size()) == 0;
        };
        if (starts("\xEF\xBB\xBF")) {
            position_ = 3;
        } else if (starts("\xFF\xFE")) {
            encoding_ = Encoding::Utf16le;
            position_ = 2;
        } else if (starts("\xFE\xFF")) {
            encoding_ = Encoding::Utf16be;
            position_ = 2;
        }
    }

    // Makes at least `count` raw bytes available after position_ unless the source ends. A
    // read may hand out fewer bytes than asked for: a code unit or a surrogate pair split
    // between two reads must still be read whole.
    bool have(std::size_t count)
    {
        while (raw_.size() - position_ < count) {
            if (atEnd_) return false;
            raw_.erase(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(position_));
            position_ = 0;
            const std::size_t old = raw_.size();
            raw_.resize(old + 65536);
            const std::size_t n = source_.read(raw_.data() + old, 65536);
            raw_.resize(old + n);
            consumed_ += n;
            if (n == 0) atEnd_ = true;
        }
        return true;
    }

    unsigned unit(std::size_t at) const
    {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(raw_[i]); };
        return encoding_ == Encoding::Utf16le ? byte(at) | byte(at + 1) << 8
                                              : byte(at) << 8 | byte(at + 1);
    }

    std::size_t decode(char* buffer, std::size_t capacity)
    {
        std::size_t n = 0;
        while (capacity - n >= 4) {
            if (!have(2)) {
                if (!have(1)) break;
                ++position_;  // an odd last byte
                n += put(buffer + n, 0xFFFD);
                continue;
            }
            unsigned code = unit(position_);
            std::size_t used = 2;
            if (code >= 0xD800 && code < 0xDC00) {
                const unsigned low = have(4) ? unit(position_ + 2) : 0;
                if (low >= 0xDC00 && low < 0xE000) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    used = 4;
                } else {
                    code = 0xFFFD;
                }
            } else if (code >= 0xDC00 && code < 0xE000) {
                code = 0xFFFD;
            }
            position_ += used;
            n += put(buffer + n, code);
        }
        return n;
    }

    static std::size_t put(char* out, unsigned code)
    {
        if (code < 0x80) {
            out[0] = static_cast<char>(code);
            return 1;
        }
        if (code < 0x800) {
            out[0] = static_cast<char>(0xC0 | code >> 6);
            out[1] = static_cast<char>(0x80 | (code & 0x3F));
            return 2;
        }
        if (code < 0x10000) {
            out[0] = static_cast<char>(0xE0 | code >> 12);
            out[1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out[2] = static_cast<char>(0x80 | (code & 0x3F));
            return 3;
        }
        out[0] = static_cast<char>(0xF0 | code >> 18);
        out[1] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out[2] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out[3] = static_cast<char>(0x80 | (code & 0x3F));
        return 4;
    }

    ByteSource& source_;
    Encoding encoding_ = Encoding::Bytes;
    bool started_ = false;
    bool atEnd_ = false;
    std::vector<char> raw_;  // read ahead, from position_ on
    std::size_t position_ = 0;
    std::uint64_t consumed_ = 0;
};

// The first CR or LF in [p, end), or end. Eight bytes at a time: the program's lines are about
// 55 bytes, and this runs once per line of every file opened.
const char* findLineBreak(const char* p, const char* end)
{
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101;
        constexpr std::uint64_t highs = 0x8080808080808080;
        for (; end - p >= 8; p += 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const std::uint64_t lf = word ^ (ones * '\n');
            const std::uint64_t cr = word ^ (ones * '\r');
            // A zero byte of lf or cr sets its high bit here; a borrow can set high bits only
            // above a zero byte, so the lowest one marks the first break.
            const std::uint64_t found = (((lf - ones) & ~lf) | ((cr - ones) & ~cr)) & highs;
            if (found != 0) return p + std::countr_zero(found) / 8;
        }
    }
    while (p != end && *p != '\n' && *p != '\r') ++p;
    return p;
}

// True when a byte of [p, p + n) is not ASCII. Eight bytes at a time: every line of every
// file opened passes here.
bool hasNonAscii(const char* p, std::size_t n)
{
    constexpr std::uint64_t highs = 0x8080808080808080;
    std::uint64_t any = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        any |= word;
    }
    for (; n > 0; ++p, --n) any |= static_cast<unsigned char>(*p);
    return (any & highs) != 0;
}

// Splits the text of a byte source into lines at CR LF, LF or CR; a line break at the very
// end adds no empty line. A line longer than maxLineLength throws LineTooLong, so that
// memory stays bounded whatever the input. Every line comes out as UTF-8: one that is not
// valid UTF-8 was written by the previous version on Russian Windows and is read as code
// page 1251 (a file with a byte-order mark is UTF-8 or, decoded, UTF-16 already).
class LineReader
{
public:
    LineReader(ByteSource& source, const Progress& progress) : text_(source), progress_(progress)
    {
        // A small input needs no full-size buffer (the size is only a hint).
        const std::uint64_t size = source.size();
        buffer_.resize(size > 0 && size < readBlock ? std::max<std::size_t>(size + 16, 4096)
                                                    : readBlock);
    }

    // The next line as UTF-8 (valid until the next call), or false at the end.
    bool next(std::string_view& line)
    {
        if (!nextRaw(line)) return false;
        line = asUtf8(line);
        return true;
    }

    // The next line as it is in the text, for a caller that passes it to asUtf8 unless it has
    // taken it as ASCII itself (the program's sample lines: the cost of a look at every byte of
    // every line of a large file).
    bool nextRaw(std::string_view& line)
    {
        for (;;) {
            const char* data = buffer_.data();
            const char* end = data + end_;
            const char* p = findLineBreak(data + begin_, end);
            const auto length = static_cast<std::size_t>(p - (data + begin_));
            if (length > maxLineLength) throw LineTooLong{lines_};
            if (p != end) {
                if (*p == '\r' && p + 1 == end && !eof_) {
                    fill();  // the LF of a CR LF may be in the next block
                    continue;
                }
                line = std::string_view(data + begin_, length);
                const bool crlf = *p == '\r' && p + 1 != end && p[1] == '\n';
                begin_ = static_cast<std::size_t>(p - data) + (crlf ? 2 : 1);
                ++lines_;
                return true;
            }
            if (eof_) {
                if (begin_ == end_) return false;
                line = std::string_view(data + begin_, end_ - begin_);
                begin_ = end_;
                ++lines_;
                return true;
            }
            fill();
        }
    }

    // `line` from nextRaw as UTF-8 (valid until the next call). The limit holds for the line
    // as it is kept: decoded from code page 1251 it may grow to three times its bytes, and a
    // longer line, once saved, would not open again.
    std::string_view asUtf8(std::string_view line)
    {
        if (!hasNonAscii(line.data(), line.size()) || isValidUtf8(line)) return line;
        decoded_.clear();
        appendCp1251AsUtf8(line, decoded_);
        if (decoded_.size() > maxLineLength) throw LineTooLong{lineIndex()};
        return decoded_;
    }

    // The zero-based index of the line nextRaw gave last.
    std::size_t lineIndex() const { return lines_ - 1; }

private:
    void fill()
    {
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        if (buffer_.size() - end_ < buffer_.size() / 2) buffer_.resize(buffer_.size() * 2);
        const std::size_t n = text_.read(buffer_.data() + end_, buffer_.size() - end_);
        if (n == 0) eof_ = true;
        end_ += n;
        if (progress_) progress_(text_.consumed(), text_.size());
    }

    TextSource text_;
    const Progress& progress_;
    std::vector<char> buffer_;
    std::string decoded_;  // the last line, when it had to be decoded
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t lines_ = 0;
    bool eof_ = false;
};

// A whole field as an int (spaces around it allowed, optional sign).
bool parseIntField(std::string_view text, int& value)
{
    text = trimmed(text, isBlank);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size();
}

// Splits a previous-version line as the old program did: fields end at ";" or at white space
// (bytes 1..32); white space around a ";" adds no field; two ";" in a row give an empty field,
// as does a ";" at the very end; text in double quotes is one field ("" inside is a quote); a
// zero byte ends the line.
void splitDelimited(std::string_view line, std::vector<std::string>& fields)
{
    fields.clear();
    const std::size_t n = line.size();
    const auto at = [&](std::size_t i) -> unsigned char {
        return i < n ? static_cast<unsigned char>(line[i]) : 0;
    };
    const auto isSpace = [](unsigned char c) { return c >= 1 && c <= ' '; };
    std::size_t p = 0;
    while (isSpace(at(p))) ++p;
    while (at(p) != 0) {
        std::string field;
        if (at(p) == '"') {
            ++p;
            while (at(p) != 0) {
                if (at(p) == '"') {
                    if (at(p + 1) == '"') {
                        field += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                field += line[p++];
            }
        } else {
            const std::size_t start = p;
            while (at(p) > ' ' && at(p) != ';') ++p;
            field.assign(line.substr(start, p - start));
        }
        fields.push_back(std::move(field));
        while (isSpace(at(p))) ++p;
        if (at(p) == ';') {
            if (at(p + 1) == 0) fields.emplace_back();
            do ++p;
            while (isSpace(at(p)));
        }
    }
}

void replaceAll(std::string& text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
}

// Counts what the sample of one line plots: its values finite in single precision, and the
// largest time among them.
void countPoints(LoadResult& result, PlainTime x, const Measurement& values)
{
    const auto points = static_cast<std::size_t>(std::count_if(
        values.values.begin(), values.values.end(), [](float v) { return isPointValue(v); }));
    if (points == 0) return;
    if (result.points == 0 || x > result.largestX) result.largestX = x;
    result.points += points;
}

Measurement singles(const std::array<double, 4>& values)
{
    Measurement sample;
    for (std::size_t j = 0; j < 4; ++j) sample[j] = toSingle(values[j]);
    return sample;
}

// A sample in the previous version's fields from `first` on: day, time, T1, R1, T2, R2 (more
// than five fields, an integer day, a time "hh:nn:ss"), placed against `timeOrigin`; nothing
// when the fields are not such a sample.
std::optional<Sample> previousSample(const std::vector<std::string>& fields, PlainTime timeOrigin)
{
    if (fields.size() <= 5) return std::nullopt;
    int day = 0;
    const auto time = parseTimeOfDay(fields[1]);
    if (!parseIntField(fields[0], day) || !time) return std::nullopt;
    std::array<double, 4> values;
    for (std::size_t j = 0; j < 4; ++j) values[j] = parseValue(fields[j + 2]);
    return Sample{timeOrigin + (day - 1.0) * secondsPerDay + *time, singles(values)};
}

// A loaded line with its sample, counted.
void addLoadedSample(LoadResult& result, Recording& recording, std::string_view line,
                     const Sample& sample)
{
    recording.appendLoadedSample(line, sample.time, sample.values);
    countPoints(result, sample.time, sample.values);
    ++result.sampleLines;
}

LoadResult readFailure(Recording& recording, std::string message)
{
    recording.clear();
    LoadResult result;
    result.status = LoadStatus::ReadError;
    result.message = std::move(message);
    return result;
}

// Runs a reader; a read error, a line too long or exhausted memory empties the recording and
// says so. The samples of a complete load become visible to readers at once.
template <class F>
LoadResult guarded(Recording& recording, F&& read)
{
    try {
        LoadResult result = read();
        recording.publish();
        return result;
    } catch (const LineTooLong& e) {
        recording.clear();
        LoadResult result;
        result.status = LoadStatus::LineTooLong;
        result.line = e.line;
        return result;
    } catch (const std::system_error& e) {
        return readFailure(recording, e.what());
    } catch (const std::bad_alloc&) {
        return readFailure(recording, "Not enough memory to read the file");
    } catch (const std::length_error&) {
        return readFailure(recording, "Not enough memory to read the file");
    }
}

}  // namespace

std::size_t MemorySource::read(char* buffer, std::size_t capacity)
{
    const std::size_t n = std::min(capacity, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
}

FileSource::FileSource(const std::filesystem::path& path) : path_(path)
{
    FileError error;
    fd_ = openRegularFile(path, noSizeLimit, size_, error);
    if (fd_ < 0) throw std::system_error(error.errorNumber, std::generic_category(), error.what);
}

FileSource::~FileSource()
{
    if (fd_ >= 0) platform::close(fd_);
}

std::size_t FileSource::read(char* buffer, std::size_t capacity)
{
    const long long n = platform::read(fd_, buffer, capacity);
    if (n < 0)
        throw std::system_error(errno, std::generic_category(), "Cannot read " + pathText(path_));
    return static_cast<std::size_t>(n);
}

void FileSource::rewind()
{
    if (platform::seek(fd_, 0) != 0)
        throw std::system_error(errno, std::generic_category(), "Cannot read " + pathText(path_));
}

LoadResult loadQev(ByteSource& source, Recording& recording, const Progress& progress)
{
    return guarded(recording, [&] {
        LoadResult result;
        const PlainTime origin = recording.dayOrigin();
        result.timeOrigin = origin;
        LineReader reader(source, progress);
        std::string_view line;
        std::vector<std::string> oldFields;
        const auto fail = [&](int code, std::size_t index) {
            recording.clear();
            result.status = LoadStatus::FormatError;
            result.code = code;
            result.line = index;
            return result;
        };
        SampleLineFields quick;
        for (std::size_t index = 0; reader.nextRaw(line); ++index) {
            // The lines the program writes: read in one pass and kept as their samples (ASCII,
            // as readSampleLine takes nothing else). The day origin is a whole second, so x
            // less the origin is the line's recording time exactly.
            if (readSampleLine(line, quick)) {
                ++result.sampleLines;
                const PlainTime x = origin + (quick.day - 1.0) * secondsPerDay + quick.secondOfDay;
                recording.appendLoadedSampleLine(x, quick.sample);
                countPoints(result, x, quick.sample);
                continue;
            }
            line = reader.asUtf8(line);
            if (line.empty()) {
                recording.appendLine(line);
                continue;
            }
            // Fields 1..6 at ";" (field 6 ends at the next ";" or the end of the line).
            std::string_view field[6];
            std::size_t count = 0;
            std::size_t start = 0;
            for (std::size_t i = 0; i < line.size() && count < 5; ++i) {
                if (line[i] == ';') {
                    field[count++] = line.substr(start, i - start);
                    start = i + 1;
                }
            }
            {
                const std::size_t stop =
                    count == 5 ? line.find(';', start) : std::string_view::npos;
                field[count++] =
                    line.substr(start, stop == std::string_view::npos ? stop : stop - start);
            }
            if (field[0].starts_with('>')) {
                recording.appendLine(line);
                continue;
            }
            if (field[0].empty()) return fail(3, index);
            int day = 0;
            std::optional<double> time;
            if (count == 6) time = parseTimeOfDay(field[1]);
            if (time && parseIntField(field[0], day)) {
                std::array<double, 4> values;
                for (std::size_t j = 0; j < 4; ++j) values[j] = parseValue(field[j + 2]);
                // Also a line that readSampleLine leaves undecided (a day past its range, a
                // value of more than 15 digits) may be what the program wrote.
                addLoadedSample(result, recording, line,
                                {origin + (day - 1.0) * secondsPerDay + *time, singles(values)});
                continue;
            }
            // A sample line of a previous version's file, saved as it was shown: its fields
            // are also separated by white space (and may be quoted).
            splitDelimited(line, oldFields);
            const auto sample = previousSample(oldFields, origin);
            if (!sample) return fail(count < 6 ? 1 : 2, index);
            addLoadedSample(result, recording, line, *sample);
        }
        return result;
    });
}

LoadResult loadPreviousA(ByteSource& source, Recording& recording, const Progress& progress)
{
    return guarded(recording, [&] {
        LoadResult result;
        result.layout = FileLayout::PreviousA;
        LineReader reader(source, progress);
        std::string_view line;
        bool more = reader.next(line);
        // The leading header lines; the last of them is held back, as it is changed.
        std::string header;
        bool anyHeader = false;
        while (more && line.starts_with('>')) {
            if (anyHeader) recording.appendLine(header);
            header.assign(line);
            anyHeader = true;
            more = reader.next(line);
        }
        const auto noHeader = [&] {
            recording.clear();
            result.status = LoadStatus::NoHeader;
            return result;
        };
        if (!anyHeader) return noHeader();
        result.header = header;
        replaceAll(header, '.', '/');
        replaceAll(header, ',', '/');
        // Text after the date and time is the thermometer's serial of a header this program
        // wrote (an exported recording opened as a previous version's file).
        const auto start = parseSegmentHeader(header, localFormat());
        if (!start) return noHeader();
        result.header.clear();
        result.segmentStart = start->start;
        result.timeOrigin = startOfMonth(start->start);
        // The samples' lines count their days from the header's month.
        recording.setTimeBase(result.timeOrigin, result.segmentStart);
        recording.appendLine(header);
        std::string changed;
        std::vector<std::string> fields;
        for (; more; more = reader.next(line)) {
            // Kept: what a .qev file may hold, so that the text saves as one that opens again
            // (headers, empty lines, samples). A line that is none of these holds no data.
            if (line.find('>') != std::string_view::npos) {
                if (line.starts_with('>')) recording.appendLine(line);
                continue;
            }
            changed.assign(line);
            replaceAll(changed, ',', '.');
            if (changed.empty()) {
                recording.appendLine(changed);
                continue;
            }
            splitDelimited(changed, fields);
            if (const auto sample = previousSample(fields, result.timeOrigin))
                addLoadedSample(result, recording, changed, *sample);
        }
        return result;
    });
}

LoadResult loadPreviousB(ByteSource& source, PlainTime now, Recording& recording,
                         const Progress& progress)
{
    return guarded(recording, [&] {
        LoadResult result;
        result.layout = FileLayout::PreviousB;
        result.segmentStart = now;
        result.timeOrigin = startOfMonth(now);
        recording.setTimeBase(result.timeOrigin, result.segmentStart);
        recording.appendLine(formatSegmentHeader(now));
        LineReader reader(source, progress);
        std::string_view line;
        std::string changed;
        std::vector<std::string> fields;
        while (reader.next(line)) {
            // Kept: the samples and empty lines, so that the text saves as a .qev file that
            // opens again; any other line holds no data.
            if (line.empty()) {
                recording.appendLine(line);
                continue;
            }
            changed.assign("1; ");
            changed.append(line);
            replaceAll(changed, ',', '.');
            splitDelimited(std::string_view(changed).substr(3), fields);
            if (fields.size() <= 4) continue;
            const auto time = parseTimeOfDay(fields[0]);
            if (!time) continue;
            // The prefix must not make a line that the .qev reader refuses when the text is
            // saved and opened again.
            if (changed.size() > maxLineLength) throw LineTooLong{reader.lineIndex()};
            std::array<double, 4> values;
            for (std::size_t j = 0; j < 4; ++j) {
                values[j] = parseValue(fields[j + 1]);
                if (std::isinf(values[j])) values[j] = 0;
            }
            addLoadedSample(result, recording, changed,
                            {result.timeOrigin + *time, singles(values)});
        }
        return result;
    });
}

bool hasHeaderMark(ByteSource& source)
{
    TextSource text(source);
    std::vector<char> buffer(readBlock);
    bool found = false;
    while (!found) {
        const std::size_t n = text.read(buffer.data(), buffer.size());
        if (n == 0) break;
        found = std::memchr(buffer.data(), '>', n) != nullptr;
    }
    source.rewind();
    return found;
}

LoadResult loadDataFile(const std::filesystem::path& path, PlainTime now, Recording& recording,
                        const Progress& progress)
{
    return guarded(recording, [&] {
        FileSource source(path);
        if (!isPreviousVersionName(pathText(path))) return loadQev(source, recording, progress);
        if (hasHeaderMark(source)) return loadPreviousA(source, recording, progress);
        return loadPreviousB(source, now, recording, progress);
    });
}

bool isPreviousVersionName(std::string_view name)
{
    const auto slash = name.find_last_of('/');
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return false;
    return equalsIgnoringCase(name.substr(dot), ".csv");
}

}  // namespace core
