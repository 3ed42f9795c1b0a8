/*
 * Writes timestamped lines to append-only log files, filtered by a numeric level, with one mutex
 * guarding each logger's level and file name. AppLogger gives the single process-wide instance,
 * and LogError and LogErrorIn build their error text and send it to that instance at level 1.
 */
#include "u3Logger.h"

#include "u3Clock.h"
#include "u3Convert.h"
#include "u3Exception.h"
#include "u3Utils.h"

namespace u3 {

// If building the default name throws, the name stays empty and this logger writes nothing until
// SetFileName is called.
TApplicationLogger::TApplicationLogger(const void* owner) : FLevel(owner ? 1 : 2) {
    if (!owner) {
        try {
            FFileName = ChangeFileExt(GetExeFileName(), "_ext.log");
        } catch (...) {
        }
    }
}

int TApplicationLogger::Level() const {
    std::lock_guard<std::mutex> g(FLock);
    return FLevel;
}

void TApplicationLogger::SetLevel(int level) {
    std::lock_guard<std::mutex> g(FLock);
    FLevel = level;
}

std::string TApplicationLogger::FileName() const {
    std::lock_guard<std::mutex> g(FLock);
    return FFileName;
}

void TApplicationLogger::SetFileName(const std::string& fileName) {
    std::lock_guard<std::mutex> g(FLock);
    FFileName = fileName;
}

std::string TApplicationLogger::FormatLine(double dateTime, int level, std::string_view message) {
    std::string line = FormatDateTime("dd-mm-yyyy hh:nn:ss.zzz", dateTime);
    line += " L";
    line += std::to_string(level);
    line += ' ';
    line.append(message);
    line += " \r\n";
    return line;
}

void TApplicationLogger::Log(int level, std::string_view message) {
    {
        std::lock_guard<std::mutex> g(FLock);
        // The lock stays held across the append, so lines from different threads do not
        // interleave. With level 2, messages at levels 1 and 2 are written and level 3 is skipped.
        if (level <= FLevel && !FFileName.empty()) {
            try {
                AppendFileText(FFileName, FormatLine(Now(), level, message));
            } catch (...) {
                // A line that cannot be written is lost; the caller goes on.
            }
        }
    }
    // Raised after the lock is released, and even when the line was filtered out, had no file or
    // failed to write.
    if (level == 10) throw ELogError(std::string(message));
}

TApplicationLogger& AppLogger() {
    // A function-local static is built once, on first use, and that first construction is
    // thread-safe in C++11.
    static TApplicationLogger logger(nullptr);
    return logger;
}

void LogError(std::string_view routine, std::string_view message) {
    std::string line = "An error occured in ";
    line.append(routine);
    line += ". Message: ";
    line.append(message);
    AppLogger().Log(1, line);
}

void LogErrorIn(std::string_view operation, std::string_view message) {
    std::string line = "Error in ";
    line.append(operation);
    line += " : ";
    line.append(message);
    AppLogger().Log(1, line);
}

}  // namespace u3
