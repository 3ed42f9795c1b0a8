// The value stream of the GUI engine: every message between the two halves (event messages,
// replies, text forms) is a list of text lines, one value a line.
//
// Line grammar: a Boolean is "1" or "0"; an integer its decimal text; a text has its line breaks
// written as "||" and the empty text as "snil"; a list of texts is one line of its items joined
// by "||"; a block opens with a line "{" and closes with a line "}".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace g3 {

inline constexpr const char* kEmptyValue = "snil";
inline constexpr const char* kLineBreak = "||";

class TVirtualStream {
public:
    virtual ~TVirtualStream() = default;

    virtual void ReadBegin() = 0;
    virtual void ReadEnd() = 0;
    virtual bool IsEnd() const = 0;
    virtual bool IsToken(const std::string& token) const = 0;
    virtual bool ReadBoolean() = 0;
    virtual std::int32_t ReadInteger() = 0;
    virtual std::string ReadString() = 0;
    virtual void ReadStrings(std::vector<std::string>& list) = 0;
    virtual void WriteBoolean(bool value) = 0;
    virtual void WriteInteger(std::int64_t value) = 0;
    virtual void WriteString(const std::string& value) = 0;
    virtual void WriteStrings(const std::vector<std::string>& list) = 0;
    virtual void WriteBegin() = 0;
    virtual void WriteEnd() = 0;
    virtual std::int32_t GetPosition() const = 0;
    virtual std::int32_t AppendFrom(TVirtualStream& source, std::int32_t count) = 0;
    virtual std::int32_t Seek(std::int32_t offset, int origin) = 0;
};

class TMemoryTextStream : public TVirtualStream {
public:
    TMemoryTextStream() = default;
    explicit TMemoryTextStream(const std::string& text) { SetText(text); }

    void ReadBegin() override;
    void ReadEnd() override;
    // True when the trimmed current line is "}"; false past the end.
    bool IsEnd() const override;
    bool IsToken(const std::string& token) const override;
    bool ReadBoolean() override;
    // Raises EStreamError for a line that is no 32-bit decimal integer (the position stays).
    std::int32_t ReadInteger() override;
    // The same for 64-bit values.
    std::int64_t ReadInt64();
    std::string ReadString() override;
    void ReadStrings(std::vector<std::string>& list) override;
    void WriteBoolean(bool value) override;
    void WriteInteger(std::int64_t value) override;
    void WriteString(const std::string& value) override;
    void WriteStrings(const std::vector<std::string>& list) override;
    void WriteBegin() override;
    void WriteEnd() override;
    std::int32_t GetPosition() const override { return fPosition; }
    std::int32_t AppendFrom(TVirtualStream& source, std::int32_t count) override;
    std::int32_t Seek(std::int32_t offset, int origin) override;

    // Whole text: the lines joined by CR LF, with a CR LF after the last one.
    std::string Text() const;
    // Replaces the lines by the text split at CR LF, CR or LF; the position stays.
    void SetText(const std::string& text);

    std::vector<std::string>& Lines() { return fLines; }
    const std::vector<std::string>& Lines() const { return fLines; }
    std::int32_t Count() const { return static_cast<std::int32_t>(fLines.size()); }
    void Clear();

private:
    // Escapes line breaks and writes at the position (overwriting or appending); moves on.
    void WriteLine(const std::string& text);
    // The current line; raises EStreamError past the end.
    const std::string& Current() const;

    std::vector<std::string> fLines;
    std::int32_t fPosition = 0;
};

// Line breaks (CR LF, then lone CR, then lone LF) written as "||".
std::string EscapeLineBreaks(const std::string& text);

// The user at the client.
struct TClientUserInfo {
    std::string IPAddress;
    std::string UserName;
    std::string DomainName;
    std::string Reserved;
};

// Counted wait cursor of the client: nested begins keep the hourglass, the last end restores the
// normal cursor, the count never drops below zero. The client installs the hook that actually
// changes the cursor (true = busy).
void BeginWaitCursor();
void EndWaitCursor();
void ResetWaitCursor();
int WaitCursorCount();
// Sets the function that shows or takes away the busy pointer; answers the one it replaces.
std::function<void(bool busy)> SetWaitCursorHook(std::function<void(bool busy)> hook);

}  // namespace g3
