// Fuzz target: what an imported application brings with it: its "Form.210" (read, its date
// taken), and its package data and state file (the package's file names, the request's date, the
// state written into it). The input's parts are separated by "\n--\n" lines: Form.210, package
// data.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "LibForm210.h"
#include "u3XMLManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzzsupport::SplitParts(data, size, 2);
    const std::string& root = fuzzsupport::TempFolder();
    const std::string form = root + "/Form.210", package = root + "/package-data.xml";
    fuzzsupport::WriteFile(form, parts[0]);
    fuzzsupport::WriteFile(package, parts[1]);
    tool::TPlugin210Data d;
    try {
        if (tool::ReadForm210(form, d))
            fuzzsupport::Check(d.AppStatus != '\0', "a read Form.210 has a status");
    } catch (const tool::EForm210Error&) {
    }
    (void)tool::ParseCompactDate(d.LastSaved);
    (void)tool::ParseCompactDate(parts[0]);

    const auto names = tool::GetPackageFileNames(root);
    for (int i = 0; i < names->Count(); ++i)
        fuzzsupport::Check(!(*names)[i].empty(), "no empty file name");
    (void)u3::ReadXmlTagText(package, "", "date-produced");
    tool::WriteInternalXmlState(package, 'S', 3);
    return 0;
}
