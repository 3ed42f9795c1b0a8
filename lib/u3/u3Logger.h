// Append-only text logs. Line format: "dd-mm-yyyy hh:nn:ss.zzz L<level> <message> " CR LF.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace u3 {

class TApplicationLogger {
public:
    // With no owner: level 2 and "<executable path without extension>_ext.log" (the process-wide
    // logger). With an owner: level 1 and no file name until the owner sets one.
    explicit TApplicationLogger(const void* owner = nullptr);
    TApplicationLogger(const TApplicationLogger&) = delete;
    TApplicationLogger& operator=(const TApplicationLogger&) = delete;

    int Level() const;
    void SetLevel(int level);
    std::string FileName() const;
    void SetFileName(const std::string& fileName);

    // Writes the line when level <= Level(); failures are swallowed. At level 10 it then raises
    // ELogError with the message.
    void Log(int level, std::string_view message);

    // The exact line written for a message at a time (without the file).
    static std::string FormatLine(double dateTime, int level, std::string_view message);

private:
    mutable std::mutex FLock;
    int FLevel;
    std::string FFileName;
};

// The process-wide log.
TApplicationLogger& AppLogger();

// "An error occured in <routine>. Message: <message>" at level 1 in the process-wide log.
void LogError(std::string_view routine, std::string_view message);
// "Error in <operation> : <message>" at level 1 in the process-wide log.
void LogErrorIn(std::string_view operation, std::string_view message);

}  // namespace u3
