// Fuzz target: ini text parsed, read back, written and parsed again to the same values.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "u3Classes.h"
#include "u3Utils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    u3::TIniFile ini("");
    ini.Parse(text);
    u3::TStringList sections;
    ini.ReadSections(sections);
    std::string values;
    for (int i = 0; i < sections.Count() && i < 64; ++i) {
        u3::TStringList lines;
        ini.ReadSectionValues(sections[i], lines);
        values += "[" + sections[i] + "]" + lines.Text();
        (void)ini.ReadInteger(sections[i], "a", 0);
        (void)ini.ReadBool(sections[i], "b", false);
    }
    ini.WriteString("Fuzz", "Key", "value");
    const std::string written = ini.ToText();
    u3::TIniFile again("");
    again.Parse(written);
    fuzzsupport::Check(again.ToText() == written, "write, parse and write again", text);
    fuzzsupport::Check(again.ReadString("Fuzz", "Key", "") == "value", "written key reads back");
    return 0;
}
