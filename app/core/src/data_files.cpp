#include "core/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <vector>

#include "core/atomic_file.h"
#include "core/helper.h"
#include "core/recording.h"

namespace core {

namespace {

constexpr std::size_t read_block = 1 << 20;

// Splits a byte stream into lines at CR LF, LF or CR. A UTF-8 byte-order mark at the start is
// skipped; a line break at the very end adds no empty line.
class Line_reader
{
public:
    Line_reader(Byte_source& source, const Progress& progress)
        : source_(source), progress_(progress)
    {
        // A small input needs no full-size buffer (the size is only a hint).
        const std::uint64_t size = source.size();
        buffer_.resize(size > 0 && size < read_block ? std::max<std::size_t>(size + 16, 4096)
                                                     : read_block);
    }

    // The next line (valid until the next call), or false at the end.
    bool next(std::string_view& line)
    {
        for (;;) {
            const char* data = buffer_.data();
            const char* p = data + begin_;
            const char* end = data + end_;
            while (p != end && *p != '\n' && *p != '\r') ++p;
            if (p != end) {
                if (*p == '\r' && p + 1 == end && !eof_) {
                    fill();  // the LF of a CR LF may be in the next block
                    continue;
                }
                line =
                    std::string_view(data + begin_, static_cast<std::size_t>(p - (data + begin_)));
                const bool crlf = *p == '\r' && p + 1 != end && p[1] == '\n';
                begin_ = static_cast<std::size_t>(p - data) + (crlf ? 2 : 1);
                return true;
            }
            if (eof_) {
                if (begin_ == end_) return false;
                line = std::string_view(data + begin_, end_ - begin_);
                begin_ = end_;
                return true;
            }
            fill();
        }
    }

private:
    void fill()
    {
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        if (buffer_.size() - end_ < buffer_.size() / 2) buffer_.resize(buffer_.size() * 2);
        const std::size_t n = source_.read(buffer_.data() + end_, buffer_.size() - end_);
        if (n == 0) eof_ = true;
        if (first_fill_) {
            first_fill_ = false;
            if (end_ + n >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) begin_ = 3;
        }
        end_ += n;
        bytes_ += n;
        if (progress_) progress_(bytes_, source_.size());
    }

    Byte_source& source_;
    const Progress& progress_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool first_fill_ = true;
    std::uint64_t bytes_ = 0;
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// A whole field as an int (spaces around it allowed, optional sign).
bool parse_int_field(std::string_view text, int& value)
{
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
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
void split_delimited(std::string_view line, std::vector<std::string>& fields)
{
    fields.clear();
    const std::size_t n = line.size();
    const auto at = [&](std::size_t i) -> unsigned char {
        return i < n ? static_cast<unsigned char>(line[i]) : 0;
    };
    const auto is_space = [](unsigned char c) { return c >= 1 && c <= ' '; };
    std::size_t p = 0;
    while (is_space(at(p))) ++p;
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
        while (is_space(at(p))) ++p;
        if (at(p) == ';') {
            if (at(p + 1) == 0) fields.emplace_back();
            do ++p;
            while (is_space(at(p)));
        }
    }
}

void replace_all(std::string& text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
}

void add_point(Load_result& result, Point_sink& sink, int series, double x, double y)
{
    sink.add_point(series, x, y);
    if (result.points == 0 || x > result.largest_x) result.largest_x = x;
    ++result.points;
}

// The program writes sample lines of about 55 bytes.
void reserve_points(Byte_source& source, Point_sink& sink)
{
    constexpr std::uint64_t bytes_per_line = 54;
    constexpr std::uint64_t most = std::uint64_t{1} << 28;
    sink.reserve(static_cast<std::size_t>(std::min(source.size() / bytes_per_line + 1, most)));
}

Load_result read_failure(Values_store& values, std::string message)
{
    values.clear();
    Load_result result;
    result.status = Load_status::read_error;
    result.message = std::move(message);
    return result;
}

// Runs a reader; a read error or exhausted memory empties the recording and says so.
template <class F>
Load_result guarded(Values_store& values, F&& read)
{
    try {
        return read();
    } catch (const std::system_error& e) {
        return read_failure(values, e.what());
    } catch (const std::bad_alloc&) {
        return read_failure(values, "Not enough memory to read the file");
    } catch (const std::length_error&) {
        return read_failure(values, "Not enough memory to read the file");
    }
}

}  // namespace

std::size_t Memory_source::read(char* buffer, std::size_t capacity)
{
    const std::size_t n = std::min(capacity, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
}

File_source::File_source(const std::filesystem::path& path) : path_(path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw std::system_error(errno, std::generic_category(), "Cannot open " + path.string());
    struct stat info
    {
    };
    if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode))
        size_ = static_cast<std::uint64_t>(info.st_size);
}

File_source::~File_source()
{
    if (fd_ >= 0) ::close(fd_);
}

std::size_t File_source::read(char* buffer, std::size_t capacity)
{
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, capacity);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(),
                                    "Cannot read " + path_.string());
    }
}

void File_source::rewind()
{
    if (::lseek(fd_, 0, SEEK_SET) < 0)
        throw std::system_error(errno, std::generic_category(), "Cannot read " + path_.string());
}

Load_result LoadQev(Byte_source& source, Plain_time time_origin, Values_store& values,
                    Point_sink& sink, const Progress& progress)
{
    return guarded(values, [&] {
        Load_result result;
        result.time_origin = time_origin;
        reserve_points(source, sink);
        Line_reader reader(source, progress);
        std::string_view line;
        const auto fail = [&](int code, std::size_t index) {
            values.clear();
            result.status = Load_status::format_error;
            result.code = code;
            result.line = index;
            return result;
        };
        for (std::size_t index = 0; reader.next(line); ++index) {
            values.append_line(line);
            if (line.empty()) continue;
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
            if (field[0].starts_with('>')) continue;
            if (field[0].empty()) return fail(3, index);
            if (count < 6) return fail(1, index);
            int day = 0;
            const auto time = ParseTimeOfDay(field[1]);
            if (!parse_int_field(field[0], day) || !time) return fail(2, index);
            const Plain_time x = time_origin + (day - 1.0) * seconds_per_day + *time;
            for (int j = 0; j < 4; ++j) {
                const double v = ParseValue(field[j + 2]);
                if (IsFiniteValue(v)) add_point(result, sink, j, x, v);
            }
        }
        return result;
    });
}

Load_result LoadPreviousA(Byte_source& source, Values_store& values, Point_sink& sink,
                          const Progress& progress)
{
    return guarded(values, [&] {
        Load_result result;
        reserve_points(source, sink);
        Line_reader reader(source, progress);
        std::string_view line;
        bool more = reader.next(line);
        std::vector<std::string> headers;
        while (more && line.starts_with('>')) {
            headers.emplace_back(line);
            more = reader.next(line);
        }
        if (headers.empty()) {
            result.status = Load_status::no_header;
            return result;
        }
        std::string& header = headers.back();
        replace_all(header, '.', '/');
        replace_all(header, ',', '/');
        const auto start = ParseDateTime(" " + header.substr(1), LocalFormat());
        if (!start) {
            result.status = Load_status::no_header;
            return result;
        }
        result.segment_start = *start;
        result.time_origin = StartOfMonth(*start);
        for (const auto& h : headers) values.append_line(h);
        std::string changed;
        std::vector<std::string> fields;
        for (; more; more = reader.next(line)) {
            if (line.find('>') != std::string_view::npos) {
                values.append_line(line);
                continue;
            }
            changed.assign(line);
            replace_all(changed, ',', '.');
            values.append_line(changed);
            split_delimited(changed, fields);
            if (fields.size() <= 5) continue;
            int day = 0;
            const auto time = ParseTimeOfDay(fields[1]);
            if (!parse_int_field(fields[0], day) || !time) continue;
            const Plain_time x = result.time_origin + (day - 1.0) * seconds_per_day + *time;
            for (int j = 0; j < 4; ++j) {
                const double v = ParseValue(fields[static_cast<std::size_t>(j) + 2]);
                if (IsFiniteValue(v)) add_point(result, sink, j, x, v);
            }
        }
        return result;
    });
}

Load_result LoadPreviousB(Byte_source& source, Plain_time now, Values_store& values,
                          Point_sink& sink, const Progress& progress)
{
    return guarded(values, [&] {
        Load_result result;
        result.segment_start = now;
        result.time_origin = StartOfMonth(now);
        values.append_line(FormatSegmentHeader(now));
        reserve_points(source, sink);
        Line_reader reader(source, progress);
        std::string_view line;
        std::string changed;
        std::vector<std::string> fields;
        while (reader.next(line)) {
            changed.assign("1; ");
            changed.append(line);
            replace_all(changed, ',', '.');
            values.append_line(changed);
            split_delimited(std::string_view(changed).substr(3), fields);
            if (fields.size() <= 4) continue;
            const auto time = ParseTimeOfDay(fields[0]);
            if (!time) continue;
            const Plain_time x = result.time_origin + *time;
            for (int j = 0; j < 4; ++j) {
                double v = ParseValue(fields[static_cast<std::size_t>(j) + 1]);
                if (std::isinf(v)) v = 0;
                if (IsFiniteValue(v)) add_point(result, sink, j, x, v);
            }
        }
        return result;
    });
}

bool HasHeaderMark(Byte_source& source)
{
    std::vector<char> buffer(read_block);
    bool found = false;
    while (!found) {
        const std::size_t n = source.read(buffer.data(), buffer.size());
        if (n == 0) break;
        found = std::memchr(buffer.data(), '>', n) != nullptr;
    }
    source.rewind();
    return found;
}

Load_result LoadDataFile(const std::filesystem::path& path, Plain_time time_origin, Plain_time now,
                         Values_store& values, Point_sink& sink, const Progress& progress)
{
    return guarded(values, [&] {
        File_source source(path);
        if (!IsPreviousVersionName(path.string()))
            return LoadQev(source, time_origin, values, sink, progress);
        if (HasHeaderMark(source)) return LoadPreviousA(source, values, sink, progress);
        return LoadPreviousB(source, now, values, sink, progress);
    });
}

bool IsPreviousVersionName(std::string_view name)
{
    const auto slash = name.find_last_of('/');
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return false;
    const std::string_view extension = name.substr(dot);
    if (extension.size() != 4) return false;
    std::string lower(extension);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == ".csv";
}

Write_result SaveValues(const Values_store& values, const std::filesystem::path& path)
{
    Write_result result;
    Atomic_file file(path);
    if (file.ok()) values.write_text([&](std::string_view piece) { return file.write(piece); });
    result.ok = file.commit();
    if (!result.ok) result.error = file.error();
    return result;
}

Write_result ExportValues(const Values_store& values, const std::filesystem::path& path,
                          std::string_view decimal_separator, const Progress& progress)
{
    Write_result result;
    Atomic_file file(path);
    const bool plain = decimal_separator == "." || decimal_separator.empty();
    std::string out;
    out.reserve(1 << 17);
    if (!plain) out = "\xEF\xBB\xBF";
    std::uint64_t done = 0;
    const std::uint64_t total = values.line_count();
    std::string utf8;
    if (file.ok()) {
        values.for_each_line([&](std::string_view line) {
            if (!plain) {
                const bool ascii = std::all_of(line.begin(), line.end(), [](char c) {
                    return static_cast<unsigned char>(c) < 0x80;
                });
                if (!ascii) {
                    utf8 = ToUtf8(line);
                    line = utf8;
                }
                for (const char c : line) {
                    if (c == '.')
                        out.append(decimal_separator);
                    else
                        out += c;
                }
            } else {
                out.append(line);
            }
            out += "\r\n";
            if (out.size() >= (1 << 16)) {
                if (!file.write(out)) return false;
                out.clear();
            }
            if (progress && ++done % 4096 == 0) progress(done, total);
            return true;
        });
        file.write(out);
    }
    result.ok = file.commit();
    if (!result.ok) result.error = file.error();
    if (result.ok && progress) progress(total, total);
    return result;
}

std::filesystem::path AutosaveName(const std::filesystem::path& folder, Plain_time now)
{
    return folder / ("noname_" + FormatPlainTime(now, "hhnnss") + ".qev");
}

std::filesystem::path DebugTraceName(const std::filesystem::path& folder, Plain_time now)
{
    return folder / ("qev " + FormatPlainTime(now, "ddmmyy-hhmmss") + ".log");
}

}  // namespace core
