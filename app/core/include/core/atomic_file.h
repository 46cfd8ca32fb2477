// Replacing a file safely: the new content goes to a temporary file beside the target, is
// flushed to disk and only then renamed over the target. A crash, a full disk or any write
// error leaves the previous file as it was.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace core {

class Atomic_file
{
public:
    // Creates the temporary file beside `target` (a symbolic link is followed, so the file it
    // points to is replaced). Check ok() before writing.
    explicit Atomic_file(const std::filesystem::path& target);
    // Removes the temporary file unless commit() succeeded.
    ~Atomic_file();
    Atomic_file(const Atomic_file&) = delete;
    Atomic_file& operator=(const Atomic_file&) = delete;

    // False once anything failed; error() then says what.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Appends bytes (buffered). Returns ok().
    bool write(std::string_view bytes);

    // Writes what is buffered, flushes it to disk and renames the temporary file over the
    // target (keeping an existing target's permissions). Returns ok(); on failure the target
    // is unchanged.
    bool commit();

private:
    bool flush_buffer();
    void fail(const std::string& what, int error_number);

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    bool committed_ = false;
    std::vector<char> buffer_;
    std::string error_;
};

// Replaces `target` with `content` through an Atomic_file. Returns true on success, else
// false with the reason in `error` (when given).
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view content,
                         std::string* error = nullptr);

}  // namespace core
