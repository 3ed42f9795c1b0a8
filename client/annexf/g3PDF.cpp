// The attachment rules (Annex F) on a PDF file, each asking the reader (g3PDFDocument.h): the
// version, the page count, the page boxes, the /Filespec marks of attached files and the fonts.
#include "g3PDF.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace e3 {

using namespace pdf;

bool TPDFDocument::IsVersionValid() const {
    size_t dot = File.Version.find('.');
    if (dot == std::string::npos) return false;
    int64_t major, minor;
    if (!ParseInt64(std::string_view(File.Version).substr(0, dot), major) ||
        !ParseInt64(std::string_view(File.Version).substr(dot + 1), minor))
        return false;
    return major > 1 || (major == 1 && minor >= 1);
}

// The catalogue's page count through the cross-reference (rebuilt where it had to be), the
// catalogue being the one a trailer names. Where no
// section of the file could be read, the first linearization dictionary gives it, but only when
// the file has the length that dictionary says: a file cut short is no linearized file.
int TPDFDocument::GetPageCount() {
    try {
        if (!File.IsPDF || Damaged) return -1;
        // A rebuilt file whose trailers name no catalogue it has: readers find no pages.
        int count = RootLost ? -1 : PageCountFromCatalog();
        if (count != -1 || TablesRead) return count;
        auto it = std::find_if(File.Objects.begin(), File.Objects.end(),
                               [](const auto& o) { return o.Linearized; });
        if (it == File.Objects.end()) return -1;
        const std::string text = File.ObjectText(*it);
        int64_t v;
        if (DictInt(text, "L", -1) != File.FileSize()) return -1;
        if (!ParseInt64(TrimView(GetValue(text, "N", "")), v) || v < INT32_MIN || v > INT32_MAX)
            return -1;
        return static_cast<int>(v);
    } catch (...) {
        return -1;
    }
}

bool TPDFDocument::HasFileSpec() {
    return FCompressedFileSpec ||
           std::any_of(File.Objects.begin(), File.Objects.end(),
                       [](const auto& o) { return o.FileSpec; }) ||
           HasEmbeddedFiles();
}

bool TPDFDocument::HasEmbeddedFiles() {
    // A name tree's nodes: each /Names array of keys and values, each /Kids array of nodes.
    static constexpr size_t kMaxNodes = 4096;
    try {
        const std::string catalog = ObjectTextByRef(Root);
        const std::string names = Resolve(std::string(DictValue(catalog, "Names")));
        std::vector<std::string> todo{Resolve(std::string(DictValue(names, "EmbeddedFiles")))};
        std::unordered_set<int64_t> seen;
        for (size_t nodes = 0; !todo.empty() && nodes < kMaxNodes; ++nodes) {
            const std::string node = std::move(todo.back());
            todo.pop_back();
            if (ArrayItems(Resolve(std::string(DictValue(node, "Names")))).size() >= 2) return true;
            const std::string kidsArray = Resolve(std::string(DictValue(node, "Kids")));
            const std::vector<std::string_view> kids = ArrayItems(kidsArray);
            for (size_t k = 0; k + 2 < kids.size(); ++k) {
                int64_t kid, generation;
                if (kids[k + 2] == "R" && ParseInt64(kids[k], kid) &&
                    ParseInt64(kids[k + 1], generation) && seen.insert(kid).second)
                    todo.push_back(ObjectTextByNumber(kid));
            }
        }
    } catch (const EPDFError&) {
    }
    return false;
}

std::vector<TPDFDocument::TFontVerdict> TPDFDocument::FontVerdicts() {
    ReadFontsByUse();
    std::vector<TFontVerdict> verdicts;
    for (const auto& [number, index] : FontEntries) {
        if (!verdicts.empty() && verdicts.back().Number == number) continue;
        if (number < 1) continue;
        const TPDFFontEntry& f = FontFacts[index];
        if (f.Fails) throw EPDFError("Abort");
        // A descriptor's key naming a font file by reference makes the font embedded: readers
        // list it so without opening the file, except a Type 1 font's, whose file they read for
        // its encoding and which is none when the object named is no stream.
        const TObjectRef file = f.Descriptor.empty() ? f.FontFile : DescriptorFontFile(f.Descriptor);
        const bool readsItsFile = f.Subtype == "Type1" || f.Subtype == "MMType1";
        const bool embedded =
            file.Number >= 0 && (!readsItsFile || IsStream(file.Number, file.Generation));
        verdicts.push_back({number, &f, embedded, false});
    }
    // Composite fonts are embedded when every descendant is. Fonts that share their facts share
    // their descendants: those are looked up once.
    std::unordered_map<int64_t, size_t> byNumber;
    for (size_t i = 0; i < verdicts.size(); ++i) byNumber.try_emplace(verdicts[i].Number, i);
    std::unordered_map<const TPDFFontEntry*, bool> byFacts;
    const int64_t work =
        static_cast<int64_t>(verdicts.size()) * (2 * EntryCost + sizeof(TFontVerdict));
    Hold(work);
    for (TFontVerdict& v : verdicts) {
        const TPDFFontEntry& f = *v.Facts;
        if (!f.HasDescendants) continue;
        if (f.DescendantsFail) throw EPDFError("Abort");
        auto [known, fresh] = byFacts.try_emplace(&f, true);
        if (fresh) {
            // The array itself, or the object that holds it.
            const std::string descendants =
                IsReference(f.Descendants) ? Resolve(f.Descendants) : f.Descendants;
            std::string collected;
            for (char c : descendants) {
                if (c == '[' || c == ']') continue;
                if (c != 'R') {
                    collected.push_back(c);
                    continue;
                }
                std::string_view ref = collected;
                ref = ref.size() >= 3 ? ref.substr(0, ref.size() - 3) : std::string_view();
                int64_t sub = StrToInt64OrThrow(ref);
                auto it = byNumber.find(sub);
                if (it == byNumber.end()) {
                    known->second = false;
                    break;
                }
                const TFontVerdict& d = verdicts[it->second];
                if (!d.Embedded && !d.Composite && !d.Facts->NameHoldsEmbedded) {
                    known->second = false;
                    break;
                }
                collected.clear();
            }
        }
        v.Composite = known->second;
    }
    Release(work);
    return verdicts;
}

int TPDFDocument::GetFonts(std::vector<std::string>& list) {
    std::vector<TFontVerdict> verdicts = FontVerdicts();
    list.clear();
    for (const TFontVerdict& v : verdicts)
        list.push_back(std::string(v.Composite ? "Embeded; " : "") +
                       (v.Embedded ? "Embeded; " : "") + v.Facts->BaseFont + "; " +
                       v.Facts->Subtype);
    return static_cast<int>(verdicts.size());
}

bool TPDFDocument::AllFontsEmbedded() {
    std::vector<TFontVerdict> verdicts = FontVerdicts();
    return std::all_of(verdicts.begin(), verdicts.end(), [](const TFontVerdict& v) {
        return v.Composite || v.Embedded || v.Facts->NamePasses;
    });
}

// ---------------------------------------------------------------- page sizes

bool CheckPDFPageSizes(const std::string& fileName) {
    TPDFFile file(fileName, TPDFFile::NoScan);
    return CheckPDFPageSizes(file);
}

bool CheckPDFPageSizes(TPDFFile& file) {
    return file.BoxesFit();
}

// ---------------------------------------------------------------- the check

bool CheckPDFAnnexF(const std::string& fileName, std::string& reason,
                    const TTranslateText& translate, const TPDFLog& log) {
    auto text = [&](const char* key, const char* def) {
        return translate ? translate(key, def) : std::string(def);
    };
    static constexpr const char* kPagesKey = "g3Dialog.Message.00";
    static constexpr const char* kPages = "Unknown number of pages in PDF file. File is rejected.";
    // The rules in order, each with the reason it gives; a rule that cannot be read to its end
    // (an error in the file where it looks) fails with its own reason.
    struct TRule {
        const char* Key;
        const char* Reason;
        std::function<bool(TPDFDocument&)> Holds;
    };
    const TRule rules[] = {
        {"g3Dialog.Message.01",
         "The PDF file you tried to attach does not comply with Annex F standard. It must be "
         "Adobe PDF version 1.1 or higher.",
         [](TPDFDocument& d) { return d.IsVersionValid(); }},
        {kPagesKey, kPages, [](TPDFDocument& d) { return d.IsPageCountKnown(); }},
        {"g3Dialog.Message.05",
         "The PDF file you tried to attach does not comply with Annex F standard. PDF pages "
         "format does not comply with format A4.",
         [](TPDFDocument& d) {
             return CheckPDFPageSizes(d.File) && d.CompressedPageSizesFit() &&
                    d.ReferencedBoxesFit() && d.PageBoxesRead();
         }},
        {"g3Dialog.Message.03",
         "The PDF file you tried to attach does not comply with Annex F standard. It appears to "
         "contain embedded OLE objects.",
         [](TPDFDocument& d) { return !d.HasFileSpec(); }},
        {"g3Dialog.Message.04",
         "The PDF file you tried to attach does not comply with Annex F standard. Some fonts used "
         "in it have not been embedded.",
         [](TPDFDocument& d) { return d.AllFontsEmbedded(); }},
    };
    std::unique_ptr<TPDFDocument> doc;
    try {
        doc = std::make_unique<TPDFDocument>(fileName);
    } catch (...) {
        // A file that cannot be opened is no PDF the check could read: the caller says so. One
        // that opens as a PDF and cannot be read has no page count the check could find.
        try {
            TPDFFile file(fileName, TPDFFile::NoScan);
            if (file.IsPDF) reason = text(kPagesKey, kPages);
        } catch (...) {
        }
        return false;
    }
    bool passed = doc->File.IsPDF;
    for (const TRule& rule : rules) {
        if (!passed) break;
        bool holds = false;
        try {
            holds = rule.Holds(*doc);
        } catch (...) {
            holds = false;
        }
        if (!holds) {
            reason = text(rule.Key, rule.Reason);
            passed = false;
        }
    }
    if (log)
        for (const std::string& note : doc->Notes) log(fileName + ": " + note);
    return passed;
}

}  // namespace e3

