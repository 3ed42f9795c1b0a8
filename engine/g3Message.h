// The frame of the engine's two messages, written and read in one place by both halves.
//
// An event message (client to session) and a reply (session to client) are both "{", ";", then
// items, then "}"; an item is a name (in a reply: its target), one value line and ";". An event
// message opens with the item "Sender" and the sender's name. Every line goes through the value
// stream, so empty texts travel as "snil" and line breaks as "||".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "g3Stream.h"

namespace g3 {

class TMessageWriter {
public:
    explicit TMessageWriter(TMemoryTextStream& stream) : fStream(stream) {}

    // "{" and ";": the opening of a reply.
    void Open();
    // The opening of an event message: Open, then the item "Sender" with the sender's name.
    void OpenEvent(const std::string& senderName);
    void AddString(const std::string& name, const std::string& value);
    void AddInteger(const std::string& name, std::int64_t value);
    void AddBoolean(const std::string& name, bool value);
    // An item whose value the caller writes itself between the two.
    void BeginItem(const std::string& name);
    void EndItem();
    // "}".
    void Close();

    TMemoryTextStream& Stream() { return fStream; }

private:
    TMemoryTextStream& fStream;
};

class TMessageReader {
public:
    // Moves to the first line and steps over "{" and the line after it, neither tested.
    explicit TMessageReader(TMemoryTextStream& stream);

    // True while an item stands at the cursor, that is until the trimmed line "}". Past the
    // end of the stream it stays true, and the next read raises EStreamError.
    bool More() const { return !fStream.IsEnd(); }
    // The item's name or target, then its value (ReadString of the value stream).
    std::string ReadName();
    std::string ReadValue();
    // Steps over the separator line without testing it, as the session reads a message.
    void SkipSeparator();
    // Steps over the rest of the item up to and including its ";", as the client reads a
    // reply; a value left unread is stepped over first, even a value that reads ";".
    void SkipItem();
    // Steps over "}".
    void Close() { fStream.ReadEnd(); }

    TMemoryTextStream& Stream() { return fStream; }

private:
    TMemoryTextStream& fStream;
    bool fValuePending = false;
};

// Every item of a message or reply, name and value, in order.
std::vector<std::pair<std::string, std::string>> ReadMessageItems(TMemoryTextStream& stream);

// The lines joined by CR LF with no line end after the last: the text an event call carries.
std::string JoinedText(const TMemoryTextStream& stream);

// The reply that applies nothing, as text: "{" CR LF ";" CR LF "}".
const std::string& NeutralReply();

}  // namespace g3
