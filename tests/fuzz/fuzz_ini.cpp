// Fuzz target: ini text parsed and read; written and parsed again, every section keeps its
// name=value lines, and a second writing gives the same text.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "u3Classes.h"
#include "u3Utils.h"

namespace {

// Each section becomes a "[name]" line followed by its value lines, so two parsed files compare as
// one string.
std::string Values(const u3::TIniFile& ini) {
    u3::TStringList sections;
    ini.ReadSections(sections);
    std::string values;
    for (int i = 0; i < sections.Count(); ++i) {
        u3::TStringList lines;
        ini.ReadSectionValues(sections[i], lines);
        values += "[" + sections[i] + "]\n" + lines.Text();
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The file is built with an empty name and filled only from the parsed text.
    u3::TIniFile ini("");
    ini.Parse(text);
    u3::TStringList sections;
    ini.ReadSections(sections);
    for (int i = 0; i < sections.Count() && i < 64; ++i) {
        (void)ini.ReadInteger(sections[i], "a", 0);
        (void)ini.ReadBool(sections[i], "b", false);
    }
    // Writing a key guarantees at least one section and a known value for the check after
    // re-parsing.
    ini.WriteString("Fuzz", "Key", "value");
    const std::string values = Values(ini);
    const std::string written = ini.ToText();
    u3::TIniFile again("");
    again.Parse(written);
    fuzzsupport::Check(Values(again) == values, "written and read again, the same values", text);
    fuzzsupport::Check(again.ReadString("Fuzz", "Key", "") == "value", "written key reads back");
    u3::TIniFile third("");
    // The text comparison starts from the second writing, so only text that ToText has already
    // produced must repeat exactly.
    third.Parse(again.ToText());
    fuzzsupport::Check(third.ToText() == again.ToText(), "a second writing gives the same text");
    return 0;
}
