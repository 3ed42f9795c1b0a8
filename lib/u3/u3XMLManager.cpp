/*
 * Keeps one libxml2 document in TXMLManager and offers single-value reads and writes addressed by
 * a path of element names. ParseXmlFile clears any held document, parses with kParseOptions and
 * can validate against a local DTD; SaveToFile serializes the document into memory as indented
 * UTF-8 and hands the bytes to ReplaceFileContent. ReadXmlTagText walks the path with this
 * library's own TXMLSimpleDocument parser, while WriteXmlTagText walks, extends and saves it
 * through libxml2 nodes, so the two functions share neither parser nor name matching.
 */
#include "u3XMLManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <libxml/parser.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>

#include "u3Exception.h"
#include "u3FileReplace.h"
#include "u3Logger.h"
#include "u3Text.h"
#include "u3Utils.h"
#include "u3XMLParser.h"

namespace u3 {

namespace {

// Never the network, never external entities or DTDs: documents are outside input.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

const xmlChar* X(const std::string& s) {
    return reinterpret_cast<const xmlChar*>(s.c_str());
}

// Splits on the two-character separator "||": "a||b" gives {"a", "b"}, "a||" gives {"a", ""}, and
// an empty path gives no names, which leaves callers at the root.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> names;
    if (path.empty()) return names;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = path.find("||", start);
        if (p == std::string::npos) {
            names.push_back(path.substr(start));
            break;
        }
        names.push_back(path.substr(start, p - start));
        start = p + 2;
    }
    return names;
}

std::string LastXmlError() {
    const xmlError* e = xmlGetLastError();
    if (!e || !e->message) return "XML document could not be parsed";
    std::string m = e->message;
    while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) m.pop_back();
    if (e->line > 0) m += " (line " + std::to_string(e->line) + ")";
    return m;
}

// The document type takes the root element's name and, as system identifier, only what
// ExtractNameAfterSlash returns for the DTD file name; without a root nothing is inserted.
void InsertDoctype(xmlDocPtr doc, const std::string& dtdFileName) {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (!root) return;
    std::string sys = ExtractNameAfterSlash(dtdFileName);
    xmlCreateIntSubset(doc, root->name, nullptr, X(sys));
}

// Writes `data` to `fileName` through a temporary file in the same folder and a rename.
void WriteFileAtomically(const std::string& fileName, const char* data, std::size_t size) {
    TReplaceOptions o;
    o.Link = TLinkRule::Replace;
    ReplaceFileContent(fileName, std::string_view(data, size), o);
}

}  // namespace

TXMLManager::TXMLManager(const std::string& fileName) {
    xmlInitParser();
    ParseXmlFile(fileName);
}

TXMLManager::~TXMLManager() {
    Clear();
}

void TXMLManager::SetDocument(xmlDocPtr document) {
    // Handing in the held document again must not free it, so the same pointer returns early.
    if (document == fDocument) return;
    Clear();
    fDocument = document;
}

void TXMLManager::Clear() {
    if (fDocument) xmlFreeDoc(fDocument);
    fDocument = nullptr;
}

bool TXMLManager::ParseXmlFile(const std::string& fileName, const std::string& dtdFileName) {
    // Clearing first means a missing or unparsable file leaves Document() null.
    Clear();
    if (!FileExists(fileName)) return false;
    try {
        // Resetting the error slot keeps LastXmlError from reporting an older failure when
        // xmlReadFile returns null.
        xmlResetLastError();
        fDocument = xmlReadFile(fileName.c_str(), nullptr, kParseOptions);
        if (!fDocument) throw EXMLSimpleException(LastXmlError());
        // With a DTD the answer is Validate's; a failed validation returns false but keeps the
        // parsed document.
        if (!dtdFileName.empty()) return Validate(dtdFileName);
        return true;
    } catch (const std::exception& e) {
        LogError("TxmlManager.ParseXmlFile", e.what());
        Clear();
        return false;
    }
}

xmlDocPtr TXMLManager::CreateDocument(const std::string& rootName, const std::string& dtdFileName) {
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, X(rootName), nullptr);
    xmlDocSetRootElement(doc, root);
    if (!ExtractNameAfterSlash(dtdFileName).empty()) InsertDoctype(doc, dtdFileName);
    return doc;
}

void TXMLManager::SaveToFile(const std::string& fileName) const {
    if (!fDocument) return;
    xmlChar* mem = nullptr;
    int size = 0;
    // The last argument asks libxml2 to indent the output; the buffer belongs to libxml2 and is
    // freed with xmlFree on both the success and the throwing path.
    xmlDocDumpFormatMemoryEnc(fDocument, &mem, &size, "UTF-8", 1);
    if (!mem) throw EFileError("Cannot write XML document to " + fileName);
    try {
        WriteFileAtomically(fileName, reinterpret_cast<const char*>(mem),
                            size > 0 ? std::size_t(size) : 0);
    } catch (...) {
        xmlFree(mem);
        throw;
    }
    xmlFree(mem);
}

bool TXMLManager::Validate(const std::string& dtdFileName) {
    if (!fDocument || !FileExists(dtdFileName)) return false;
    // A document without a document type gets one naming the DTD's file-name part before
    // validation; this changes the held document, and a later SaveToFile writes it out.
    if (!fDocument->intSubset && !Trim(ExtractNameAfterSlash(dtdFileName)).empty())
        InsertDoctype(fDocument, dtdFileName);
    xmlDtdPtr dtd = xmlParseDTD(nullptr, X(dtdFileName));
    if (!dtd) return false;
    xmlValidCtxtPtr ctxt = xmlNewValidCtxt();
    if (!ctxt) {
        xmlFreeDtd(dtd);
        return false;
    }
    // With both callbacks cleared the validation context prints nothing; only a result of 1 from
    // xmlValidateDtd counts as valid.
    ctxt->error = nullptr;
    ctxt->warning = nullptr;
    int ok = xmlValidateDtd(ctxt, fDocument, dtd);
    xmlFreeValidCtxt(ctxt);
    xmlFreeDtd(dtd);
    return ok == 1;
}

std::string ReadXmlTagText(const std::string& fileName, const std::string& path,
                           const std::string& attributeName) {
    std::string result;
    if (!FileExists(fileName)) return result;
    try {
        std::unique_ptr<TXMLSimpleDocument> doc = ParseXMLFile(fileName);
        TXMLTag* element = doc->Root();
        // Each name picks the first matching child element through FindTag; a missing step leaves
        // element null and the result empty, and any exception is logged and also gives an empty
        // result.
        for (const std::string& name : SplitPath(path)) {
            if (!element) break;
            element = element->FindTag(name);
        }
        if (element) {
            result = attributeName.empty() ? element->GetValue()
                                           : element->GetAttributeValueDef(attributeName, "");
        }
    } catch (const std::exception& e) {
        LogError("u3XDOM.ReadXmlTagText", e.what());
        result.clear();
    }
    return result;
}

void WriteXmlTagText(const std::string& fileName, const std::string& path,
                     const std::string& attributeName, const std::string& value) {
    if (!FileExists(fileName)) return;
    TXMLManager manager(fileName);
    if (!manager.Document()) return;
    xmlNodePtr element = xmlDocGetRootElement(manager.Document());
    for (const std::string& name : SplitPath(path)) {
        if (!element) break;
        xmlNodePtr child = nullptr;
        // Only element children are compared, byte for byte; the first match is followed and a
        // missing step is created as an empty child, so "a||b" on <root/> builds
        // <root><a><b/></a></root> first.
        for (xmlNodePtr c = element->children; c; c = c->next) {
            if (c->type == XML_ELEMENT_NODE && c->name &&
                name == reinterpret_cast<const char*>(c->name)) {
                child = c;
                break;
            }
        }
        if (!child) child = xmlNewChild(element, nullptr, X(name), nullptr);
        element = child;
    }
    if (!element) return;
    if (!attributeName.empty()) {
        xmlSetProp(element, X(attributeName), X(value));
    } else {
        // Setting text removes every child of the element, child elements included, before one
        // text node with the value is added; libxml2 escapes it when saving.
        xmlNodePtr c = element->children;
        while (c) {
            xmlNodePtr next = c->next;
            xmlUnlinkNode(c);
            xmlFreeNode(c);
            c = next;
        }
        xmlAddChild(element, xmlNewDocText(manager.Document(), X(value)));
    }
    manager.SaveToFile(fileName);
}

}  // namespace u3
