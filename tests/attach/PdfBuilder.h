// Builds small PDF files for the tests: numbered objects, a classic cross-reference table or a
// compressed cross-reference stream with correct offsets, object streams, files that keep both
// kinds of section, and incremental updates whose sections name the one before them.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace attachtest {

// The bytes through zlib (a FlateDecode stream's data).
inline std::string Deflate(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

// Rows of `columns` bytes under the PNG predictors: each row gets its filter byte, taking the
// five filters in turn (None, Sub, Up, Average, Paeth) with one byte a pixel.
inline std::string PngPredict(const std::string& data, size_t columns) {
    std::string out;
    std::string prior(columns, '\0');
    for (size_t row = 0, k = 0; row + columns <= data.size(); row += columns, ++k) {
        int type = static_cast<int>(k % 5);
        out.push_back(static_cast<char>(type));
        for (size_t i = 0; i < columns; ++i) {
            int raw = static_cast<unsigned char>(data[row + i]);
            int left = i ? static_cast<unsigned char>(data[row + i - 1]) : 0;
            int up = static_cast<unsigned char>(prior[i]);
            int upLeft = i ? static_cast<unsigned char>(prior[i - 1]) : 0;
            int pred = 0;
            if (type == 1) pred = left;
            if (type == 2) pred = up;
            if (type == 3) pred = (left + up) / 2;
            if (type == 4) {
                int pa = std::abs(up - upLeft), pb = std::abs(left - upLeft);
                int pc = std::abs(left + up - 2 * upLeft);
                pred = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
            }
            out.push_back(static_cast<char>(raw - pred));
        }
        prior = data.substr(row, columns);
    }
    return out;
}

class TPdfBuilder {
public:
    explicit TPdfBuilder(std::string version = "1.4")
        : FText("%PDF-" + version + "\n%\xE2\xE3\n") {}

    // Appends "n 0 obj <body> endobj" and remembers its offset for the next table; `header`
    // (the header's own text, for object n) in place of "n 0 obj".
    TPdfBuilder& Obj(int n, const std::string& body, const std::string& header = "") {
        FPending[n] = FText.size();
        FText += (header.empty() ? std::to_string(n) + " 0 obj" : header) + "\n" + body + "\nendobj\n";
        return *this;
    }
    TPdfBuilder& Raw(const std::string& text) {
        FText += text;
        return *this;
    }
    // Writes object n as an object stream holding the given objects (number, text), their
    // count written as `declaredCount` when that is not -1, the data followed by `padding`;
    // without `compress`, the data is written as it is (no filter).
    // `keys` are more entries of its dictionary, written first.
    TPdfBuilder& ObjStm(int n, const std::vector<std::pair<int, std::string>>& objects,
                        const std::string& padding = "", long long declaredCount = -1,
                        bool compress = true, const std::string& keys = "") {
        std::vector<std::pair<int, size_t>> header;
        std::string body;
        for (const auto& [number, text] : objects) {
            header.emplace_back(number, body.size());
            body += text + "\n";
        }
        return ObjStmData(n, header, body + padding, declaredCount, compress, keys);
    }
    // Writes object n as an object stream whose header lists the objects at the given offsets
    // (number, offset into `body`), however they lie.
    TPdfBuilder& ObjStmData(int n, const std::vector<std::pair<int, size_t>>& objects,
                            const std::string& body, long long declaredCount = -1,
                            bool compress = true, const std::string& keys = "") {
        std::string header;
        for (size_t i = 0; i < objects.size(); ++i) {
            header +=
                std::to_string(objects[i].first) + " " + std::to_string(objects[i].second) + " ";
            FCompressed[objects[i].first] = {n, static_cast<int>(i)};
        }
        std::string data = compress ? Deflate(header + body) : header + body;
        long long count =
            declaredCount == -1 ? static_cast<long long>(objects.size()) : declaredCount;
        return Obj(n, "<< " + keys + (keys.empty() ? "" : " ") + "/Type /ObjStm /N " +
                          std::to_string(count) + " /First " +
                          std::to_string(header.size()) +
                          (compress ? " /Filter /FlateDecode" : "") + " /Length " +
                          std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    }
    // Writes a table of the objects added since the last one, the trailer and startxref.
    TPdfBuilder& Table(const std::string& trailerDict) { return WriteTable(trailerDict, -1); }
    // A section kept both ways: a cross-reference stream (object n) lists the objects put into
    // object streams, and a table, where those objects are free, lists the rest; its trailer
    // names the stream with /XRefStm.
    TPdfBuilder& HybridTable(int n, const std::string& trailerDict) {
        std::map<int, std::pair<int, int>> compressed;
        compressed.swap(FCompressed);
        size_t stm = FText.size();
        FPending[n] = stm;
        std::string rows, index;
        for (const auto& [num, c] : compressed) {
            rows += Row(2, static_cast<uint64_t>(c.first), c.second);
            index += std::to_string(num) + " 1 ";
            FFreeInTable.push_back(num);
        }
        Raw(StreamObject(n,
                         "/Type /XRef /Size " + std::to_string(compressed.rbegin()->first + 1) +
                             " /W [1 4 2] /Index [" + index + "]",
                         rows, false));
        return WriteTable(trailerDict, static_cast<long long>(stm));
    }
    // Writes a cross-reference stream (object n) of the objects added since the last section,
    // with the trailer's keys, and startxref. With `predictor`, its rows go through the PNG
    // predictors.
    TPdfBuilder& XRefStream(int n, const std::string& trailerDict, bool predictor = false) {
        size_t xref = FText.size();
        FPending[n] = xref;
        std::map<int, std::string> rows;
        if (FFirstTable) rows[0] = Row(0, 0, 65535);
        for (const auto& [num, off] : FPending) rows[num] = Row(1, off, 0);
        for (const auto& [num, c] : FCompressed)
            rows[num] = Row(2, static_cast<uint64_t>(c.first), c.second);
        std::string data, index;
        for (const auto& [num, r] : rows) {
            data += r;
            index += std::to_string(num) + " 1 ";
        }
        std::string dict = "/Type /XRef /Size " + std::to_string(rows.rbegin()->first + 1) +
                           " /W [1 4 2] /Index [" + index + "] " + trailerDict;
        if (!FFirstTable) dict += " /Prev " + std::to_string(FLastXRef);
        Raw(StreamObject(n, dict, data, predictor));
        FText += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
        FPending.clear();
        FCompressed.clear();
        FFirstTable = false;
        FLastXRef = xref;
        return *this;
    }
    const std::string& Text() const { return FText; }
    size_t LastXRef() const { return FLastXRef; }

    // A one-page document with the page box and the page's resources.
    static TPdfBuilder OnePage(const std::string& box, const std::string& version = "1.4",
                               const std::string& fonts = "") {
        TPdfBuilder b(version);
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox " + box + fonts + " >>")
            .Table("/Size 4 /Root 1 0 R");
        return b;
    }

    // A one-page document updated `sections` times, each update a section of its own (a table,
    // or with `streams` a cross-reference stream) that names the one before it with /Prev and
    // gives the page tree again with one page more, and `fonts` standard fonts of its own.
    static TPdfBuilder ManySections(int sections, bool streams, int fonts) {
        TPdfBuilder b(streams ? "1.5" : "1.4");
        b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
            .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
            .Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>");
        for (int k = 1; k <= sections; ++k) {
            if (k > 1) {
                b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count " + std::to_string(k) + " >>");
                for (int m = 0; m < fonts; ++m)
                    b.Obj(10 + fonts * k + m, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
            }
            if (streams)
                b.XRefStream(4, "/Root 1 0 R");
            else
                b.Table("/Size " + std::to_string(10 + fonts * (k + 1)) + " /Root 1 0 R");
        }
        return b;
    }

private:
    static std::string Row(int type, uint64_t f2, int f3) {
        std::string r(1, static_cast<char>(type));
        for (int k = 3; k >= 0; --k) r.push_back(static_cast<char>((f2 >> (8 * k)) & 0xFF));
        r.push_back(static_cast<char>((f3 >> 8) & 0xFF));
        r.push_back(static_cast<char>(f3 & 0xFF));
        return r;
    }
    static std::string StreamObject(int n, const std::string& dict, const std::string& rows,
                                    bool predictor) {
        std::string data = predictor ? PngPredict(rows, 7) : rows;
        std::string parms = predictor ? " /DecodeParms << /Predictor 12 /Columns 7 >>" : "";
        std::string z = Deflate(data);
        return std::to_string(n) + " 0 obj\n<< " + dict + " /Filter /FlateDecode" + parms +
               " /Length " + std::to_string(z.size()) + " >>\nstream\n" + z +
               "\nendstream\nendobj\n";
    }
    TPdfBuilder& WriteTable(const std::string& trailerDict, long long xrefStm) {
        size_t xref = FText.size();
        FText += "xref\n";
        if (FFirstTable) FText += "0 1\n0000000000 65535 f \n";
        for (int n : FFreeInTable) FText += std::to_string(n) + " 1\n0000000000 00001 f \n";
        for (const auto& [n, off] : FPending) {
            char line[32];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
            FText += std::to_string(n) + " 1\n" + line;
        }
        FText += "trailer\n<< " + trailerDict;
        if (xrefStm >= 0) FText += " /XRefStm " + std::to_string(xrefStm);
        if (!FFirstTable) FText += " /Prev " + std::to_string(FLastXRef);
        FText += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        FPending.clear();
        FFreeInTable.clear();
        FFirstTable = false;
        FLastXRef = xref;
        return *this;
    }

    std::string FText;
    std::map<int, size_t> FPending;
    std::map<int, std::pair<int, int>> FCompressed;  // object -> object stream, index
    std::vector<int> FFreeInTable;
    bool FFirstTable = true;
    size_t FLastXRef = 0;
};

}  // namespace attachtest
