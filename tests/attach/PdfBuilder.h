// Builds small PDF files for the tests: numbered objects, a classic cross-reference table with
// correct offsets, and incremental updates whose trailers name the table before them.
#pragma once

#include <cstdio>
#include <map>
#include <string>

namespace attachtest {

class TPdfBuilder {
public:
    explicit TPdfBuilder(std::string version = "1.4")
        : FText("%PDF-" + version + "\n%\xE2\xE3\n") {}

    // Appends "n 0 obj <body> endobj" and remembers its offset for the next table.
    TPdfBuilder& Obj(int n, const std::string& body) {
        FPending[n] = FText.size();
        FText += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
        return *this;
    }
    TPdfBuilder& Raw(const std::string& text) {
        FText += text;
        return *this;
    }
    // Writes a table of the objects added since the last one, the trailer and startxref.
    TPdfBuilder& Table(const std::string& trailerDict) {
        size_t xref = FText.size();
        FText += "xref\n";
        if (FFirstTable) FText += "0 1\n0000000000 65535 f \n";
        for (const auto& [n, off] : FPending) {
            char line[32];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
            FText += std::to_string(n) + " 1\n" + line;
        }
        FText += "trailer\n<< " + trailerDict;
        if (!FFirstTable) FText += " /Prev " + std::to_string(FLastXRef);
        FText += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        FPending.clear();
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

private:
    std::string FText;
    std::map<int, size_t> FPending;
    bool FFirstTable = true;
    size_t FLastXRef = 0;
};

}  // namespace attachtest
