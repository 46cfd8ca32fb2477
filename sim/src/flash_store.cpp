// SPDX-License-Identifier: LGPL-2.1-or-later
#include "flash_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

namespace sim {

FlashStore::~FlashStore()
{
    flash::close(lock_);
}

bool FlashStore::configure(const ThermometerOptions& options)
{
    path_ = options.flashFile;
    logCapacity_ = options.logCapacity;
    while (log_.size() > logCapacity_) log_.pop_front();
    if (options.pageCount == pageCount_ && options.pageSize == pageSize_) return false;
    pageCount_ = options.pageCount;
    pageSize_ = options.pageSize;
    erase();
    return true;
}

void FlashStore::appendLog(const LogRecord& record)
{
    log_.push_back(record);
    while (log_.size() > logCapacity_) log_.pop_front();
}

Bytes FlashStore::script() const
{
    if (!scriptValid_) return {};
    return Bytes(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(scriptSize_));
}

void FlashStore::storePage(std::size_t index, const Bytes& page, std::size_t fill)
{
    std::copy(page.begin(), page.end(),
              bytes_.begin() + static_cast<std::ptrdiff_t>(index * pageSize_));
    storedFill_[index] = static_cast<long>(fill);
    // The old script is damaged from the first stored page on.
    scriptValid_ = false;
    scriptSize_ = 0;
}

bool FlashStore::fixScript(std::size_t size)
{
    const std::size_t pages = (size + pageSize_ - 1) / pageSize_;
    bool complete = true;
    for (std::size_t j = 0; j < pages; ++j) {
        const std::size_t expected = j + 1 < pages ? pageSize_ : size - j * pageSize_;
        if (storedFill_[j] != static_cast<long>(expected)) complete = false;
    }
    std::fill(storedFill_.begin(), storedFill_.end(), -1);
    scriptValid_ = complete;
    scriptSize_ = complete ? size : 0;
    return complete;
}

void FlashStore::erase()
{
    bytes_.assign(capacity(), 0xff);
    storedFill_.assign(pageCount_, -1);
    scriptSize_ = 0;
    scriptValid_ = false;
}

// The flash file: one "key values..." line per item, numbers in the C locale.
void FlashStore::save()
{
    if (path_.empty()) return;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(17);
    const Settings& s = settings_;
    out << "settings " << s.sampleS << ' ' << s.logS << ' ' << s.shutdownMin << ' ' << s.fahrenheit
        << ' ' << s.decimals << ' ' << s.autostart << ' ' << s.filter << '\n';
    for (const auto& ch : s.channels)
        out << "channel " << ch.stored.r0 << ' ' << ch.stored.a << ' ' << ch.stored.b << ' '
            << ch.stored.c << ' ' << ch.filterLength << ' ' << ch.filterThreshold << '\n';
    out << "reference " << s.k << ' ' << s.b << '\n';
    for (std::size_t p = 0; p < s.points.size(); ++p)
        if (s.points[p])
            out << "point " << p << ' ' << s.points[p]->raw << ' ' << s.points[p]->reference
                << '\n';
    for (const auto& record : log_)
        out << "record " << record.t1 << ' ' << record.t2 << ' ' << record.decimals << '\n';
    out << "script " << scriptSize_ << ' ' << scriptValid_ << ' ' << bytes_.size();
    for (unsigned char byte : bytes_) out << ' ' << static_cast<int>(byte);
    out << "\nfill";
    for (long fill : storedFill_) out << ' ' << fill;
    out << '\n';
    std::string text = out.str();
    if (text == text_) return;
    // In place, never renamed over: a lock on the file must stay on the file.
    const flash::File file = lock_ != flash::invalidFile ? lock_ : flash::open(path_, true);
    if (file == flash::invalidFile) return;
    if (flash::writeWhole(file, text)) text_ = std::move(text);
    if (file != lock_) flash::close(file);
}

void FlashStore::loadFile()
{
    if (path_.empty()) return;
    const flash::File file = flash::open(path_, false);
    if (file == flash::invalidFile) return;
    if (flash::tryLock(file, flash::Lock::Shared)) {
        if (auto text = flash::readWhole(file)) load(*text);
    }
    flash::close(file);
}

FlashStore::Claim FlashStore::claim()
{
    if (path_.empty()) return Claim::Held;
    Claim result = Claim::Held;
    if (lock_ == flash::invalidFile) {
        const flash::File file = flash::open(path_, true);
        // No file to share: nobody else can hold it either.
        if (file == flash::invalidFile) return Claim::Held;
        if (!flash::tryLock(file, flash::Lock::Exclusive)) {
            flash::close(file);
            return Claim::Busy;
        }
        lock_ = file;
        if (auto text = flash::readWhole(file); text && *text != text_) {
            log_.clear();
            settings_.points = {};
            load(*text);
            result = Claim::Reloaded;
        }
    }
    ++claims_;
    return result;
}

void FlashStore::release()
{
    if (claims_ == 0 || --claims_ > 0) return;
    flash::close(lock_);
    lock_ = flash::invalidFile;
}

// An item that does not read whole or lies outside what the device keeps (a file written by
// hand, or damaged) stays at the factory state: a real flash never holds it, and the commands
// count on its ranges.
void FlashStore::load(const std::string& text)
{
    text_ = text;
    std::istringstream file(text);
    file.imbue(std::locale::classic());
    std::string line;
    std::size_t channel = 0;
    Settings& s = settings_;
    const auto within = [](double value, double low, double high) {
        return value >= low && value <= high;
    };
    while (std::getline(file, line)) {
        std::istringstream in(line);
        in.imbue(std::locale::classic());
        std::string key;
        in >> key;
        if (key == "settings") {
            int sample = 0, log = 0, shutdown = 0, places = 0;
            bool unitF = false, start = false, filtered = false;
            if (in >> sample >> log >> shutdown >> unitF >> places >> start >> filtered &&
                within(sample, 1, 3600) && within(log, 1, 3600) && within(shutdown, 0, 64800) &&
                within(places, 1, 3)) {
                s.sampleS = sample;
                s.logS = log;
                s.shutdownMin = shutdown;
                s.fahrenheit = unitF;
                s.decimals = places;
                s.autostart = start;
                s.filter = filtered;
            }
        } else if (key == "channel" && channel < s.channels.size()) {
            auto& ch = s.channels[channel++];
            CvdFactors factors;
            int length = 0;
            double threshold = 0;
            if (in >> factors.r0 >> factors.a >> factors.b >> factors.c >> length >> threshold &&
                factors.r0 > 0 && factors.r0 <= 1e5 && std::isfinite(factors.a) &&
                std::isfinite(factors.b) && std::isfinite(factors.c) && length >= 1 &&
                length <= static_cast<int>(maxFilterLength) && within(threshold, 0, 100)) {
                ch.stored = factors;
                ch.filterLength = length;
                ch.filterThreshold = threshold;
            }
        } else if (key == "reference") {
            double newK = 0, newB = 0;
            if (in >> newK >> newB && within(newK, 0.5, 2) && within(newB, -100, 100)) {
                s.k = newK;
                s.b = newB;
            }
        } else if (key == "point") {
            std::size_t p = 0;
            CalibrationPoint point{};
            if (in >> p >> point.raw >> point.reference && p < s.points.size() && point.raw > 0 &&
                point.raw <= 1e6 && point.reference > 0 && point.reference <= 1e5)
                s.points[p] = point;
        } else if (key == "record") {
            // from_chars, unlike a stream, reads back the "inf" of a value without a number.
            std::string t1, t2;
            LogRecord record;
            const auto number = [](const std::string& field, double& value) {
                const auto end = field.data() + field.size();
                return std::from_chars(field.data(), end, value).ptr == end;
            };
            if (in >> t1 >> t2 >> record.decimals && number(t1, record.t1) &&
                number(t2, record.t2) && within(record.decimals, 1, 3))
                appendLog(record);
        } else if (key == "script") {
            std::size_t size = 0;
            bool valid = false;
            std::size_t bytes = 0;
            in >> size >> valid >> bytes;
            // Another geometry: the script does not fit this flash.
            if (!in || bytes != capacity() || size > bytes) continue;
            Bytes stored(bytes);
            for (auto& byte : stored) {
                int value = 0;
                in >> value;
                byte = static_cast<std::uint8_t>(value);
            }
            if (!in) continue;
            bytes_ = std::move(stored);
            scriptSize_ = size;
            scriptValid_ = valid;
        } else if (key == "fill") {
            std::vector<long> fill;
            for (long value = 0; in >> value;) fill.push_back(value);
            const bool fits = std::all_of(fill.begin(), fill.end(), [this](long value) {
                return value >= -1 && value <= static_cast<long>(pageSize_);
            });
            if (fill.size() == storedFill_.size() && fits) storedFill_ = std::move(fill);
        }
    }
}

}  // namespace sim
