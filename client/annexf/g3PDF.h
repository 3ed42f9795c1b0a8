// The small PDF reader behind the attachment rules (Annex F) and the PDF check itself. It reads
// the file's text with a few fixed searches: an incremental scan of every object header, the
// classic cross-reference tables reached from "startxref" with their /Prev chain, and look-ups of
// dictionary values by key. Every count and offset read from the file is checked against the
// file's size, so any file is read in linear time and memory bounded by its size.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace e3 {

// A file that breaks the reader's expectations (a number that is none, an unknown object).
class EPDFError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Looks a translated text up by key, the English text being the default.
using TTranslateText = std::function<std::string(const std::string& key, const std::string& def)>;

struct TPDFObject {
    int Number = -1;     // from the header ("12 0 obj" gives 12); -1 when not a number
    int64_t Offset = 0;  // byte offset of the header's first digit
    std::string Text;    // the dictionary text, without "<<" ">>", line breaks as blanks
    std::string Key;     // number and generation as written ("12 0")
};

// The open file, its header facts and its scanned objects.
class TPDFFile {
public:
    static constexpr int BufferSize = 32768;
    explicit TPDFFile(const std::string& fileName);

    bool IsPDF = false;
    std::string Version;
    std::vector<TPDFObject> Objects;
    int64_t FileSize() const { return FSize; }

    // Line reading for tables and trailers: skips one CR and one LF at the read position,
    // then takes the characters up to a CR or LF (at most maxLength of them kept).
    std::string ReadLine(int maxLength);
    // Sets the read position (clamped to the file) and refills the buffer.
    int64_t Seek(int64_t offset);
    int64_t Position() const { return FBufferOffset + FBufferIndex; }
    bool Eof() const { return Position() >= FSize; }
    // Reads [from, to) of the file (clamped to the file).
    std::string ReadRange(int64_t from, int64_t to);
    std::ifstream& Stream() { return FStream; }

private:
    void ScanObjects();
    bool Fill();
    std::ifstream FStream;
    int64_t FSize = 0;
    std::vector<char> FBuffer;
    int FBufferCount = 0;
    int FBufferIndex = 0;
    int64_t FBufferOffset = 0;
};

class TPDFDocument {
public:
    explicit TPDFDocument(const std::string& fileName);

    TPDFFile File;
    int64_t StartXRef = -1;
    // By object number: the cross-reference entry line of that object.
    std::map<int64_t, std::string> XRefEntries;
    // By object number: the raw text from the object's offset up to the next object's.
    std::map<int64_t, std::string> ObjectTexts;
    std::string Root;
    std::string ID;
    std::string Encrypt;
    std::string FileName;

    bool IsVersionValid() const;
    int GetPageCount() const;
    bool IsPageCountKnown() const { return GetPageCount() != -1; }
    bool HasFileSpec() const;
    int GetFonts(std::vector<std::string>& list) const;
    bool AllFontsEmbedded() const;
    std::string ObjectTextByRef(const std::string& reference) const;

    static std::string GetValue(std::string_view text, std::string_view name,
                                std::string_view expected);
    static bool IsValue(std::string_view text, std::string_view name, std::string_view expected) {
        return !expected.empty() && GetValue(text, name, expected) == expected;
    }

private:
    void Load();
    bool FindStartXRef();
    void ReadTables();
    void LoadObjectTexts();
    void PruneObjects();
    int64_t EntryOffset(const std::string& entry) const;
    std::unordered_map<int64_t, size_t> FByOffset;  // first scanned object at an offset
};

// The page-box rule on the raw file: no page larger than 227 x 312 mm, upright or turned.
bool CheckPDFPageSizes(const std::string& fileName);
// The whole Annex F check of a PDF file; on a failure with a known reason, `reason` holds it.
bool CheckPDFAnnexF(const std::string& fileName, std::string& reason,
                    const TTranslateText& translate = {});

}  // namespace e3
