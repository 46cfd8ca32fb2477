// SPDX-License-Identifier: GPL-3.0-or-later
// qevctl's calls to the operating system, one small function per job: system_posix.cpp and
// system_windows.cpp. What core does with files stays in core.
#pragma once

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace cli::system {

// Before anything is printed: on Windows the console shows UTF-8 and the standard streams
// pass bytes unchanged (no LF to CR LF), so that qevctl writes the same bytes on both systems.
void prepareStandardStreams();
// The command line as UTF-8 (on Windows taken from the wide command line, which holds every
// character of a file name; argv is in the ANSI code page there).
std::vector<std::string> arguments(int argc, char** argv);

// Calls onStop (which must only set a flag) for Ctrl+C, a terminal or console closing, logoff
// and SIGTERM. A blocking read is not restarted after it.
void handleStopRequests(void (*onStop)());
// A file reaching the size limit fails a write (EFBIG) instead of ending the process.
void ignoreFileSizeLimit();

void setEnvironment(const char* name, const std::string& value);

// Local time and its offset east of UTC in minutes.
std::tm localTime(std::time_t seconds, long& offsetMinutes);

// What an output name is: a file to replace, something written in place (a terminal, a FIFO,
// a device such as /dev/null or NUL), or something never meant as output.
enum class NodeKind { File, InPlace, BlockDevice, Socket };
// 0 and the kind, or the errno value of looking at the name (ENOENT: nothing there).
int outputNodeKind(const std::string& name, NodeKind& kind);
// Opens an existing name for writing in place, never creating it; -1 with errno.
int openInPlace(const std::string& name);
int standardOutput();
// Writes everything (a short write goes on); false with errno.
bool writeAll(int fd, std::string_view bytes);
int closeFile(int fd);
bool standardErrorIsTerminal();
// Whether `stream` goes to the systemd journal: the service manager names the journal's stream
// in $JOURNAL_STREAM as "DEVICE:INODE", which the stream must still be (never on Windows).
bool goesToJournal(std::FILE* stream);
// The folder of the running program; empty when the system cannot tell.
std::filesystem::path programFolder();

}  // namespace cli::system
