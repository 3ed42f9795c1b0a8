// XML documents through libxml2, and one-value reads and writes by a path of element names.
//
// TXMLManager holds one libxml2 document: parse a file, create a document with a root element,
// save it as UTF-8 XML (the file is replaced atomically). Network access and external entities
// are never loaded. Callers work on the document with libxml2's own node functions.
#pragma once

#include <string>

#include <libxml/tree.h>

namespace u3 {

class TXMLManager {
public:
    // Parses `fileName` (no DTD); Document() is nullptr when the file is missing or broken.
    explicit TXMLManager(const std::string& fileName = "");
    ~TXMLManager();
    TXMLManager(const TXMLManager&) = delete;
    TXMLManager& operator=(const TXMLManager&) = delete;

    xmlDocPtr Document() const { return fDocument; }
    // Takes ownership of `document` (the previous one is freed).
    void SetDocument(xmlDocPtr document);

    // Clears, then parses; with a DTD file name the result is the validation's answer. Failures
    // are logged ("TxmlManager.ParseXmlFile") and leave no document.
    bool ParseXmlFile(const std::string& fileName, const std::string& dtdFileName = "");

    // A new document with a root element `rootName`; with a DTD file name, a document type naming
    // its file-name part comes before the root. The caller owns the result (or hands it to
    // SetDocument).
    static xmlDocPtr CreateDocument(const std::string& rootName,
                                    const std::string& dtdFileName = "");

    // Writes the document as UTF-8 XML; nothing without a document. The file is written to a
    // temporary file beside it and renamed over it, so a failure leaves the old file in place.
    // Raises u3::EFileError on failure.
    void SaveToFile(const std::string& fileName) const;

    void Clear();

    // Validates the document against a local DTD file; false when the file is missing.
    bool Validate(const std::string& dtdFileName);

private:
    xmlDocPtr fDocument = nullptr;
};

// The text of the element found by `path` (element names joined by "||", from below the root;
// empty = the root itself, names compared without regard to case), or of its attribute
// `attributeName` when that is not empty. Empty for a missing file, element or attribute;
// a broken file is logged.
std::string ReadXmlTagText(const std::string& fileName, const std::string& path,
                           const std::string& attributeName);

// Writes `value` into the element found by `path` (names compared exactly; missing elements are
// appended), as attribute `attributeName` or, with an empty attribute name, as the element's only
// text. Nothing happens for a missing or unparsable file; write errors raise u3::EFileError.
void WriteXmlTagText(const std::string& fileName, const std::string& path,
                     const std::string& attributeName, const std::string& value);

}  // namespace u3
