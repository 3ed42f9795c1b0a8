// Application data that travels with an exported application: the metadata file "Form.210",
// the two state elements of "internal.xml", the package files of an unpacked application folder
// and the pruning of such a folder down to the files of its package.
#pragma once

#include <memory>
#include <string>

#include "u3Classes.h"
#include "u3Exception.h"

namespace tool {

// A "Form.210" that cannot be used (non-numeric counts, no status letter).
class EForm210Error : public u3::Exception {
public:
    using u3::Exception::Exception;
};

class TPlugin210Data : public u3::TObject {
public:
    std::string ClassName() const override { return "TPlugin210Data"; }
    std::string Ref;
    std::string Lang;
    std::string ApplicantLegal;
    int Localize = 0;
    int FormTyp = 0;
    int Attach = 0;
    char AppStatus = '\0';
    std::string LastSaved;  // "yyyymmdd"
};

void WriteForm210(const std::string& path, const TPlugin210Data& data);
// Reads the attributes of the root's first child. A file that does not parse leaves the record
// as it is (false); unusable values raise EForm210Error.
bool ReadForm210(const std::string& path, TPlugin210Data& data);
// Sets "formstatus" and "attachcount" of a state file; nothing when the file does not exist.
void WriteInternalXmlState(const std::string& path, char status, int count);
// folder/name when that file exists; else, with a mask, folder/first match; else empty.
std::string FindPackageFile(const std::string& folder, const std::string& name,
                            const std::string& mask);
// The files the package data names ("file" attributes below its root, document order, once
// each), then "pkgheader.xml" and "package-data.xml" when the latter exists.
std::unique_ptr<u3::TStringList> GetPackageFileNames(const std::string& folder);
// Deletes every file of the folder that is not on the keep list; answers the number deleted.
int CleanApplicationFolder(const std::string& folder, bool ownFiles, bool stateFiles,
                           bool receiptFiles, int family);

// "yyyymmdd" of a date; the date of the first eight characters of such a text (0 when empty
// or no valid date).
std::string FormatCompactDate(double date);
double ParseCompactDate(const std::string& text);

}  // namespace tool
