// The engine's log file. Lines are appended with a time stamp; FFmpeg's own warnings and errors go
// there too. Thread-safe: any thread may log. Initialised by FFEngineInitialize (nested calls count).
#pragma once

#include <string>

namespace ffe {

// Starts the log (first call opens the file; later calls only count). logPath may be null: no file.
// The file is created private (0600) in a folder made private; when it cannot be opened, or is not
// a regular file of this user, there is no log. Past kMaxLogBytes it is turned over to "<log>.1".
void logStart(const char* logPath);
inline constexpr long kMaxLogBytes = 1 << 20;
// Ends one start; the last one closes the file and restores FFmpeg's default log callback.
void logStop();
// The file the log is written to ("" when none).
std::string logFilePath();
// One line (printf-style). Does nothing when no log is open.
void logLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace ffe
