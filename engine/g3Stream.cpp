/*
 * Implements the in-memory line stream and the process-wide wait-cursor counter. Every write goes
 * through WriteLine, which escapes line breaks and then either overwrites the line at the position
 * or appends one. Every successful read takes the line at fPosition and advances by one. Reads
 * that need a value go through Current, which throws EStreamError past the end, while IsToken and
 * IsEnd simply answer false there. Block markers are plain "{" and "}" lines. The wait cursor is a
 * mutex-guarded count with a replaceable hook.
 */
#include "g3Stream.h"

#include <charconv>
#include <mutex>

#include "g3Exception.h"
#include "u3StrLib.h"
#include "u3Text.h"

namespace g3 {

namespace {

// Trims the line, drops one leading '+', and succeeds only when from_chars consumes everything
// left. " +42 " gives 42, while "", "+", "42x" and out-of-range values fail.
template <class T>
bool ParseDecimal(const std::string& line, T& value) {
    std::string t = u3::Trim(line);
    const char* b = t.data();
    const char* e = t.data() + t.size();
    if (b != e && *b == '+') ++b;
    if (b == e) return false;
    auto [p, ec] = std::from_chars(b, e, value);
    return ec == std::errc() && p == e;
}

}  // namespace

// The early return saves three full passes when there is nothing to escape. CR LF must go first:
// otherwise "a\r\nb" would become "a||||b" instead of "a||b".
std::string EscapeLineBreaks(const std::string& text) {
    if (text.find_first_of("\r\n") == std::string::npos) return text;
    std::string s = u3::ReplaceAll(text, "\r\n", kLineBreak);
    s = u3::ReplaceAll(s, "\r", kLineBreak);
    s = u3::ReplaceAll(s, "\n", kLineBreak);
    return s;
}

const std::string& TMemoryTextStream::Current() const {
    if (fPosition < 0 || fPosition >= Count())
        throw EStreamError("List index out of bounds (" + std::to_string(fPosition) + ")");
    return fLines[static_cast<std::size_t>(fPosition)];
}

// Skips one line without checking that it is "{" (ReadEnd likewise for "}"). IsToken can test the
// marker beforehand.
void TMemoryTextStream::ReadBegin() {
    ++fPosition;
}
void TMemoryTextStream::ReadEnd() {
    ++fPosition;
}

bool TMemoryTextStream::IsEnd() const {
    return IsToken("}");
}

bool TMemoryTextStream::IsToken(const std::string& token) const {
    if (fPosition < 0 || fPosition >= Count()) return false;
    return u3::Trim(fLines[static_cast<std::size_t>(fPosition)]) == token;
}

// Only a trimmed "1" is true. "0" and any other text read as false, while past the end Current
// throws.
bool TMemoryTextStream::ReadBoolean() {
    bool result = u3::Trim(Current()) == "1";
    ++fPosition;
    return result;
}

std::int32_t TMemoryTextStream::ReadInteger() {
    std::int32_t value = 0;
    const std::string& line = Current();
    // The throw comes before the increment, so a bad line leaves the position on it.
    if (!ParseDecimal(line, value))
        throw EStreamError("'" + line + "' is not a valid integer value");
    ++fPosition;
    return value;
}

std::int64_t TMemoryTextStream::ReadInt64() {
    std::int64_t value = 0;
    const std::string& line = Current();
    if (!ParseDecimal(line, value))
        throw EStreamError("'" + line + "' is not a valid integer value");
    ++fPosition;
    return value;
}

// Undoes the write escaping: "||" becomes CR LF, then the "snil" marker becomes the empty text. A
// stored text equal to "snil" therefore also reads back empty.
std::string TMemoryTextStream::ReadString() {
    std::string s = Current();
    ++fPosition;
    if (s.find(kLineBreak) != std::string::npos) s = u3::ReplaceAll(s, kLineBreak, "\r\n");
    if (s == kEmptyValue) s.clear();
    return s;
}

void TMemoryTextStream::ReadStrings(std::vector<std::string>& list) {
    std::string s = Current();
    ++fPosition;
    list.clear();
    // Both the "snil" marker and an empty line give an empty list.
    if (s == kEmptyValue || s.empty()) return;
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = s.find(kLineBreak, pos);
        if (hit == std::string::npos) {
            list.push_back(s.substr(pos));
            break;
        }
        list.push_back(s.substr(pos, hit - pos));
        // Steps over the two characters of "||". "a||||b" gives "a", "", "b"; for "a||b||", pos
        // reaches the end after "b", so no trailing empty item is added.
        pos = hit + 2;
        if (pos == s.size()) break;  // a trailing line break ends the last item
    }
}

void TMemoryTextStream::WriteBoolean(bool value) {
    WriteLine(value ? "1" : "0");
}

void TMemoryTextStream::WriteInteger(std::int64_t value) {
    WriteLine(std::to_string(value));
}

void TMemoryTextStream::WriteString(const std::string& value) {
    WriteLine(value.empty() ? std::string(kEmptyValue) : value);
}

// An empty list and a list holding one empty item both write "snil", so both read back as an empty
// list.
void TMemoryTextStream::WriteStrings(const std::vector<std::string>& list) {
    if (list.empty()) {
        WriteLine(kEmptyValue);
        return;
    }
    std::string joined;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) joined += kLineBreak;
        joined += list[i];
    }
    WriteLine(joined.empty() ? std::string(kEmptyValue) : joined);
}

void TMemoryTextStream::WriteBegin() {
    WriteLine("{");
}
void TMemoryTextStream::WriteEnd() {
    WriteLine("}");
}

// Takes count values through the source's ReadString, so they are already unescaped with "snil"
// turned to empty, and appends them unescaped. This stream's position is not moved; it is only
// returned.
std::int32_t TMemoryTextStream::AppendFrom(TVirtualStream& source, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) fLines.push_back(source.ReadString());
    return fPosition;
}

// Origin 0 counts from the first line, 1 from the position, 2 back from the end (offset 3 on 10
// lines gives 7). Any other origin leaves the position unchanged. The 64-bit sum cannot overflow,
// and the clamp to 0..Count allows Count itself, where the next write appends.
std::int32_t TMemoryTextStream::Seek(std::int32_t offset, int origin) {
    const std::int64_t count = Count();
    std::int64_t p = fPosition;
    switch (origin) {
        case 0:
            p = offset;
            break;
        case 1:
            p = static_cast<std::int64_t>(fPosition) + offset;
            break;
        case 2:
            p = count - offset;
            break;
        default:
            return fPosition;
    }
    if (p > count) p = count;
    if (p < 0) p = 0;
    fPosition = static_cast<std::int32_t>(p);
    return fPosition;
}

void TMemoryTextStream::WriteLine(const std::string& text) {
    std::string line = EscapeLineBreaks(text);
    // A negative position is pulled to 0 before writing. A position at or past Count appends one
    // line rather than filling a gap.
    if (fPosition < 0) fPosition = 0;
    if (fPosition >= Count())
        fLines.push_back(std::move(line));
    else
        fLines[static_cast<std::size_t>(fPosition)] = std::move(line);
    ++fPosition;
}

std::string TMemoryTextStream::Text() const {
    std::size_t size = 0;
    // Reserves the exact output size: each line's length plus 2 for its CR LF.
    for (const auto& l : fLines) size += l.size() + 2;
    std::string out;
    out.reserve(size);
    for (const auto& l : fLines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

void TMemoryTextStream::SetText(const std::string& text) {
    // The position is kept, so reading the new lines from the top needs Seek(0, 0).
    fLines = u3::SplitLines(text);
}

void TMemoryTextStream::Clear() {
    fLines.clear();
    // Unlike SetText, Clear also resets the position to 0.
    fPosition = 0;
}

// ---- wait cursor ----

namespace {
std::mutex gCursorMutex;
int gCursorCount = 0;
std::function<void(bool)>& CursorHook() {
    static std::function<void(bool)> hook;
    return hook;
}
}  // namespace

void BeginWaitCursor() {
    // The hook is copied under the lock and called outside it. A hook that calls back into these
    // functions therefore does not deadlock on the non-recursive mutex. The busy call is made on
    // every begin, not only the first.
    std::function<void(bool)> hook;
    {
        std::lock_guard<std::mutex> g(gCursorMutex);
        ++gCursorCount;
        hook = CursorHook();
    }
    if (hook) hook(true);
}

void EndWaitCursor() {
    std::function<void(bool)> hook;
    bool restore = false;
    {
        std::lock_guard<std::mutex> g(gCursorMutex);
        --gCursorCount;
        // An unmatched end is clamped at zero. The restore call fires whenever the count ends at
        // zero, including after such an extra end.
        if (gCursorCount < 0) gCursorCount = 0;
        restore = gCursorCount == 0;
        hook = CursorHook();
    }
    if (restore && hook) hook(false);
}

void ResetWaitCursor() {
    std::lock_guard<std::mutex> g(gCursorMutex);
    // Zeroes the count without calling the hook, so the cursor shown stays as it is.
    gCursorCount = 0;
}

int WaitCursorCount() {
    std::lock_guard<std::mutex> g(gCursorMutex);
    return gCursorCount;
}

std::function<void(bool busy)> SetWaitCursorHook(std::function<void(bool busy)> hook) {
    std::lock_guard<std::mutex> g(gCursorMutex);
    // After the swap the local holds the previous hook, which is returned.
    std::swap(CursorHook(), hook);
    return hook;
}

}  // namespace g3
