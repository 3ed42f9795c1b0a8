// The writer and the reader of event messages and replies.
#include "g3Message.h"

#include "g3ClientConsts.h"

namespace g3 {

namespace {
constexpr const char* kSeparator = ";";
}  // namespace

void TMessageWriter::Open() {
    fStream.WriteBegin();
    fStream.WriteString(kSeparator);
}

void TMessageWriter::OpenEvent(const std::string& senderName) {
    Open();
    AddString(client::InSender, senderName);
}

void TMessageWriter::AddString(const std::string& name, const std::string& value) {
    BeginItem(name);
    fStream.WriteString(value);
    EndItem();
}

void TMessageWriter::AddInteger(const std::string& name, std::int64_t value) {
    BeginItem(name);
    fStream.WriteInteger(value);
    EndItem();
}

void TMessageWriter::AddBoolean(const std::string& name, bool value) {
    BeginItem(name);
    fStream.WriteBoolean(value);
    EndItem();
}

void TMessageWriter::BeginItem(const std::string& name) {
    fStream.WriteString(name);
}

void TMessageWriter::EndItem() {
    fStream.WriteString(kSeparator);
}

void TMessageWriter::Close() {
    fStream.WriteEnd();
}

TMessageReader::TMessageReader(TMemoryTextStream& stream) : fStream(stream) {
    fStream.Seek(0, 0);
    fStream.ReadBegin();
    fStream.ReadString();
}

std::string TMessageReader::ReadName() {
    std::string name = fStream.ReadString();
    fValuePending = true;
    return name;
}

std::string TMessageReader::ReadValue() {
    std::string value = fStream.ReadString();
    fValuePending = false;
    return value;
}

void TMessageReader::SkipSeparator() {
    fStream.ReadString();
    fValuePending = false;
}

void TMessageReader::SkipItem() {
    if (fValuePending) ReadValue();
    while (!fStream.IsToken(kSeparator)) fStream.ReadString();
    fStream.ReadString();
}

std::vector<std::pair<std::string, std::string>> ReadMessageItems(TMemoryTextStream& stream) {
    std::vector<std::pair<std::string, std::string>> items;
    TMessageReader reader(stream);
    while (reader.More()) {
        std::string name = reader.ReadName();
        std::string value = reader.ReadValue();
        reader.SkipSeparator();
        items.emplace_back(std::move(name), std::move(value));
    }
    reader.Close();
    return items;
}

std::string JoinedText(const TMemoryTextStream& stream) {
    std::string text = stream.Text();
    if (text.size() >= 2) text.resize(text.size() - 2);  // the CR LF after the last line
    return text;
}

const std::string& NeutralReply() {
    static const std::string text = [] {
        TMemoryTextStream s;
        TMessageWriter w(s);
        w.Open();
        w.Close();
        return JoinedText(s);
    }();
    return text;
}

}  // namespace g3
