// The PDF file as the reader opens it: its header facts, its objects with the extent of each
// one's dictionary and a few marks in it, and reads of ranges and lines at any offset. The
// objects are read where the cross-reference puts them, or, where it cannot be believed, found
// by one pass over the whole text as readers repair a file: headers at the starts of lines,
// never inside another object's dictionary or string. Either way the text is read as PDF
// does: comments and strings hide what they hold, stream data holds no dictionary. Texts are
// read again from the file when asked for, into buffers the caller reuses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "g3PDFSyntax.h"

namespace e3 {

struct TPDFObject {
    // What the scan saw in an object's text (between " obj" and "endobj" or "stream").
    enum TMark : uint8_t {
        MarkFontFile = 1,  // "FontFile" (FontFile, FontFile2, FontFile3)
        MarkFont = 2,      // "Font": the text may be a font's
        MarkCatalog = 4,   // "Catalog"
        MarkObjStm = 8,    // "ObjStm": the object may be an object stream
        MarkXRef = 16,     // "XRef": the object may be a cross-reference stream
        MarkEscape = 32,   // "#" and two hexadecimal digits: a name may be escaped
        MarkStream = 64,   // the text ends at the keyword "stream": the object is a stream
    };
    int64_t Offset = 0;    // byte offset of the header's first digit
    // The text between " obj" and "endobj" or "stream", as file offsets: from TextFrom() to
    // TextTo.
    int64_t TextTo = 0;
    int Number = -1;       // from the header ("12 0 obj" gives 12); -1 when not a number
    int Generation = -1;   // from the header ("12 0 obj" gives 0); -1 when not a number
    uint16_t TextShift = 0;  // TextFrom() - Offset: the header's length (MaxHeaderLength at most)
    // The key, number and generation as written ("12 0"), with the blanks before it on its
    // line (TPDFFile::Key, at most 255 of them): blanks before Offset, and bytes from Offset on.
    uint16_t KeyLength = 0;
    uint8_t KeyBlanks = 0;
    bool FileSpec = false;    // the text holds the names /Type and /FileSpec (TFileSpecMatch)
    bool Linearized = false;  // the text holds "/Linearized"
    uint8_t Marks = 0;
    bool Has(TMark m) const { return (Marks & m) != 0; }
    // The text may hold the word the mark stands for: it holds it, or an escaped name.
    bool MayHave(TMark m) const { return (Marks & (m | MarkEscape)) != 0; }
    int64_t TextFrom() const { return Offset + TextShift; }
};
// One is kept for every object of the file: small, so that a file of many objects makes the
// reader touch little memory.
static_assert(sizeof(TPDFObject) <= 32);

// The open file, its header facts and its scanned objects.
class TPDFFile {
public:
    static constexpr int BufferSize = 32768;
    // The longest object text read back (TPDFFile::ObjectText): its beginning when longer.
    static constexpr int64_t MaxTextLength = int64_t(8) << 20;
    // The longest object header read: from its number's first digit to the end of "obj",
    // white space of any kind and leading zeros included.
    static constexpr int MaxHeaderLength = 4096;
    // Whether opening scans the objects.
    enum TOpen { Scan, NoScan };
    explicit TPDFFile(const std::string& fileName, TOpen open = Scan);
    ~TPDFFile();
    TPDFFile(const TPDFFile&) = delete;
    TPDFFile& operator=(const TPDFFile&) = delete;

    bool IsPDF = false;
    std::string Version;
    // In file order, so by offset.
    std::vector<TPDFObject> Objects;
    // Where the scan found the keyword "trailer" at the start of a line between objects (the
    // offset of its "t"), in file order.
    std::vector<int64_t> Trailers;
    int64_t FileSize() const { return FSize; }
    // Scans the whole file for its objects, as readers do where its cross-reference cannot be
    // believed (once; the objects read before are replaced).
    void ScanObjects();
    // Reads the objects whose headers the offsets (rising, each once) name, as readers do where
    // the cross-reference is believed: each text runs to its "endobj" or "stream", and never
    // past the next offset. False, with no objects kept, when an offset holds no object header.
    bool ReadObjectsAt(const std::vector<int64_t>& offsets);
    // Whether the objects were scanned.
    bool Scanned() const { return FScanned; }
    // The page-box rule over the raw text: taken on the way where the objects were scanned,
    // else by a pass of its own when first asked.
    bool BoxesFit() {
        ReadBoxes();
        return FBoxesFit;
    }
    // The object numbers of the page boxes the text gives by reference ("/MediaBox 12 0 R"),
    // each once, in rising order (those before a box that does not fit, at least).
    const std::vector<int64_t>& BoxReferences() {
        ReadBoxes();
        return FBoxReferences;
    }
    // The boxes whose numbers the text gives by reference ("[0 0 8 0 R 9 0 R]"), as
    // pdf::BoxTokens gives them, each once.
    const std::vector<std::string>& ReferringBoxes() {
        ReadBoxes();
        return FReferringBoxes;
    }

    // The object's key, read again from the file.
    std::string Key(const TPDFObject& object);
    // The object's dictionary text: trimmed, without the enclosing "<<" and ">>", line breaks
    // as blanks; read again from the file.
    std::string ObjectText(const TPDFObject& object);
    // The first scanned object whose header is at the offset; null when none is.
    const TPDFObject* ObjectAt(int64_t offset) const;
    // The same, looked for first at the object `hint` names and the one after it (offsets asked
    // in rising order cost no search); `hint` is set to where the search ended.
    const TPDFObject* ObjectAt(int64_t offset, size_t& hint) const;

    // Line reading for tables and trailers: skips one CR and one LF at the read position,
    // then takes the characters up to a CR or LF (at most maxLength of them kept).
    std::string ReadLine(int maxLength);
    // The same into a text the caller keeps (its room is reused).
    void ReadLine(int maxLength, std::string& line);
    // The same as a view: into the buffer when the line lies in it, else into `spare`. Valid
    // until the next read.
    std::string_view ReadLineView(int maxLength, std::string& spare);
    // Sets the read position (clamped to the file) and refills the buffer with `fill` bytes at
    // most (the buffer's size at most); reading on refills it whole.
    int64_t Seek(int64_t offset, int fill = BufferSize);
    int64_t Position() const { return FBufferOffset + FBufferIndex; }
    bool Eof() const { return Position() >= FSize; }
    // Reads [from, to) of the file (clamped to the file).
    std::string ReadRange(int64_t from, int64_t to);
    // The same into a buffer the caller keeps (its capacity is reused).
    void ReadRange(int64_t from, int64_t to, std::string& out);
    // Up to `size` bytes at the offset; what was read (0 at the end or on an error).
    int64_t ReadAt(int64_t offset, char* data, int64_t size);
    // [from, to) of the file (clamped to the file) as it lies in the line buffer, which is filled
    // at `from` when it does not hold the range: what was read of it, valid until the next read.
    // False for a range longer than the buffer, which is to be read with ReadAt. Reads of ranges
    // near each other (a stream's header and data, the streams after it) then share one read.
    bool View(int64_t from, int64_t to, std::string_view& out);

private:
    class TReader;
    // Where the data of the stream whose keyword the object's text ends at lies: the offset of
    // its "endstream" when its dictionary (still in the block at `base`) gives a /Length after
    // which "endstream" follows; -1 otherwise. `after` indexes the block just past "stream".
    int64_t StreamDataEnd(const TPDFObject& object, int64_t base, std::string_view block,
                          size_t after);
    bool Fill(int size = BufferSize);
    int FFd = -1;
    void ReadBoxes();
    bool FScanned = false;
    bool FBoxesRead = false;
    bool FBoxesFit = true;
    std::vector<int64_t> FBoxReferences;
    std::vector<std::string> FReferringBoxes;
    int64_t FSize = 0;
    std::vector<char> FBuffer;
    int FBufferCount = 0;
    int FBufferIndex = 0;
    int64_t FBufferOffset = 0;
};

}  // namespace e3
