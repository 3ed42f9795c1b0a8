// "Form.210", "internal.xml" and the package files of an application folder.
#include "LibForm210.h"

#include <libxml/tree.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "u3Convert.h"
#include "u3Utils.h"
#include "u3XMLManager.h"

namespace tool {

namespace {

// Only reinterprets the pointer for libxml2's unsigned-char API; nothing is copied.
const xmlChar* X(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}

// A missing attribute answers an empty string, the same as an empty one; the copy xmlGetProp
// returns is freed here.
std::string Attr(xmlNodePtr node, const char* name) {
    xmlChar* v = xmlGetProp(node, X(name));
    if (!v) return {};
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

// A missing attribute reads as empty text, which TryStrToInt rejects, so an absent count raises
// EForm210Error just as "12a" does; the message names the attribute.
int DecimalField(xmlNodePtr node, const char* name) {
    int value = 0;
    const std::string text = Attr(node, name);
    if (!u3::TryStrToInt(text, value))
        throw EForm210Error("\"" + text + "\" is not a valid integer value (" + name + ")");
    return value;
}

// IncludeSlash makes "dir" and "dir/" both give "dir/name".
std::string Join(const std::string& folder, const std::string& name) {
    return u3::IncludeSlash(folder) + name;
}

// Bare names of the folder's files matching the mask.
void AddMatches(const std::string& folder, const std::string& mask, u3::TStringList& keep) {
    // Only bare names are kept, since the keep list is matched against ExtractFileName of each
    // file.
    u3::TStringList found;
    u3::ListFiles(mask, folder, &found);
    for (int i = 0; i < found.Count(); ++i) keep.Add(u3::ExtractFileName(found[i]));
}

}  // namespace

// Every field becomes an attribute of one form-data element under the plugin-data root, numbers in
// decimal; a zero status is written as an empty attribute, which ReadForm210 rejects.
void WriteForm210(const std::string& path, const TPlugin210Data& d) {
    u3::TXMLManager xml;
    xml.SetDocument(u3::TXMLManager::CreateDocument("plugin-data"));
    xmlNodePtr data =
        xmlNewChild(xmlDocGetRootElement(xml.Document()), nullptr, X("form-data"), nullptr);
    auto set = [&](const char* name, const std::string& value) {
        xmlSetProp(data, X(name), reinterpret_cast<const xmlChar*>(value.c_str()));
    };
    set("Ref", d.Ref);
    set("Lang", d.Lang);
    set("ApplicantLegal", d.ApplicantLegal);
    set("Localize", std::to_string(d.Localize));
    set("FormTyp", std::to_string(d.FormTyp));
    set("Attach", std::to_string(d.Attach));
    set("AppStatus", d.AppStatus ? std::string(1, d.AppStatus) : std::string());
    set("LastSaved", d.LastSaved);
    xml.SaveToFile(path);
}

// The values are gathered in r and copied to d only at the end, so an exception leaves d as it
// was; the root's first element child is read whatever its name.
bool ReadForm210(const std::string& path, TPlugin210Data& d) {
    u3::TXMLManager xml(path);
    if (!xml.Document()) return false;
    xmlNodePtr root = xmlDocGetRootElement(xml.Document());
    xmlNodePtr node = root ? xmlFirstElementChild(root) : nullptr;
    if (!node) throw EForm210Error("Form.210 holds no form data");
    TPlugin210Data r;
    r.Ref = Attr(node, "Ref");
    r.Lang = Attr(node, "Lang");
    r.ApplicantLegal = Attr(node, "ApplicantLegal");
    r.Localize = DecimalField(node, "Localize");
    r.FormTyp = DecimalField(node, "FormTyp");
    r.Attach = DecimalField(node, "Attach");
    const std::string status = Attr(node, "AppStatus");
    if (status.empty()) throw EForm210Error("Form.210 holds no application status");
    // Only the first letter counts: "SX" reads as 'S'.
    r.AppStatus = status[0];
    r.LastSaved = Attr(node, "LastSaved");
    d = r;
    return true;
}

void WriteInternalXmlState(const std::string& path, char status, int count) {
    if (!u3::FileExists(path)) return;
    u3::WriteXmlTagText(path, "formstatus", "", std::string(1, status));
    u3::WriteXmlTagText(path, "attachcount", "", std::to_string(count));
}

// The exact name wins over the mask; among mask matches the first that ListFiles lists is taken,
// and an empty mask turns the fallback off.
std::string FindPackageFile(const std::string& folder, const std::string& name,
                            const std::string& mask) {
    const std::string direct = Join(folder, name);
    if (u3::FileExists(direct)) return direct;
    if (mask.empty()) return {};
    u3::TStringList found;
    u3::ListFiles(mask, folder, &found);
    return found.Count() > 0 ? found[0] : std::string();
}

std::unique_ptr<u3::TStringList> GetPackageFileNames(const std::string& folder) {
    auto names = std::make_unique<u3::TStringList>();
    // Case-sensitive, so the IndexOf check below keeps "A.pdf" and "a.pdf" as two names.
    names->SetCaseSensitive(true);
    const std::string dataFile = FindPackageFile(folder, "package-data.xml", "*-pkda.xml");
    if (!dataFile.empty()) {
        u3::TXMLManager xml(dataFile);
        xmlNodePtr root = xml.Document() ? xmlDocGetRootElement(xml.Document()) : nullptr;
        // Recursive and depth first: file attributes at any depth below the root count, each
        // parent before its children.
        std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr parent) {
            for (xmlNodePtr n = xmlFirstElementChild(parent); n; n = xmlNextElementSibling(n)) {
                const std::string file = Attr(n, "file");
                if (!file.empty() && names->IndexOf(file) < 0) names->Add(file);
                walk(n);
            }
        };
        if (root) walk(root);
    }
    // Added only for the exact package-data.xml, not for a *-pkda.xml found by the mask.
    if (u3::FileExists(Join(folder, "package-data.xml"))) {
        names->Add("pkgheader.xml");
        names->Add("package-data.xml");
    }
    return names;
}

// Builds a list of bare names to keep and deletes every other file. stateFiles true with ownFiles
// false is the only case that drops the state files (internal.xml, *_bo.xml, program-name*.bin);
// ownFiles also keeps data.xml and logs, receiptFiles the .dat files, and family 3 its images and
// PDFs.
int CleanApplicationFolder(const std::string& folder, bool ownFiles, bool stateFiles,
                           bool receiptFiles, int family) {
    u3::TStringList files;
    u3::ListFiles("*.*", folder, &files);
    u3::TStringList keep;  // compared without regard to case
    keep.AddStrings(*GetPackageFileNames(folder));
    for (const char* m : {"application-body.pdf", "xmit-receipt.xml", "receipt.pdf"})
        AddMatches(folder, m, keep);
    if (receiptFiles)
        for (const char* m : {"wasp.dat", "header.dat", "receipt.dat", "blob.dat"})
            AddMatches(folder, m, keep);
    if (family == 3)
        for (const char* m :
             {"evuk-poat*.pdf", "*.tif", "*.tiff", "*.jpeg", "*.jpg", "ValidLog.PDF", "Micro.PDF"})
            AddMatches(folder, m, keep);
    if (!stateFiles || ownFiles) {
        AddMatches(folder, "internal.xml", keep);
        AddMatches(folder, "*_bo.xml", keep);
        // The program's file name without its extension: "tool.exe" gives the mask "tool*.bin".
        const std::string exe = u3::ExtractFileName(u3::GetExeFileName());
        AddMatches(folder, u3::ChangeFileExt(exe, "") + "*.bin", keep);
    }
    if (ownFiles) {
        AddMatches(folder, "data.xml", keep);
        AddMatches(folder, "*.log", keep);
    }
    int deleted = 0;
    for (int i = 0; i < files.Count(); ++i) {
        const std::string& path = files[i];
        if (keep.IndexOf(u3::ExtractFileName(path)) >= 0) continue;
        // A file that cannot be deleted is not counted and does not stop the loop.
        if (u3::DeleteFile(path)) ++deleted;
    }
    return deleted;
}

std::string FormatCompactDate(double date) {
    int y = 0, m = 0, d = 0;
    u3::DecodeDate(date, y, m, d);
    char buf[32];
    // Month and day are zero-padded: month 3 and day 5 give "0305" after the year.
    std::snprintf(buf, sizeof buf, "%d%02d%02d", y, m, d);
    return buf;
}

// Needs eight leading digits; anything after them, such as a time, is ignored. A non-digit among
// them or an impossible date like month 13 gives 0, and the digit check also keeps std::stoi from
// raising.
double ParseCompactDate(const std::string& text) {
    if (text.size() < 8) return 0;
    int y = 0, m = 0, d = 0;
    const std::string s = text.substr(0, 8);
    for (char c : s)
        if (c < '0' || c > '9') return 0;
    y = std::stoi(s.substr(0, 4));
    m = std::stoi(s.substr(4, 2));
    d = std::stoi(s.substr(6, 2));
    u3::TDateTime date = 0;
    return u3::TryEncodeDate(y, m, d, date) ? date : 0;
}

}  // namespace tool
