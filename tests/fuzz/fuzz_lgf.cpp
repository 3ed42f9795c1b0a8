// Fuzz target: the ".lgf" dictionary loaders on any bytes; whatever loads keeps the session's
// invariants and saves to a stream that loads again to the same dictionary.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "g3LangItemSession.h"
#include "g3LangUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool all = size > 0 && (data[size - 1] & 1);
    g3::TItemSession s;
    try {
        if (all)
            s.LoadAllFromStream(bytes);
        else
            s.LoadFromStream(bytes);
    } catch (const g3::ELangException&) {
        return 0;
    }
    s.CheckInvariants();
    for (const bool wide : {false, true}) {
        std::string saved;
        if (wide)
            s.SaveToStreamWide(saved);
        else
            s.SaveToStream(saved);
        g3::TItemSession back;
        back.LoadAllFromStream(saved);
        back.CheckInvariants();
        std::string again;
        if (wide)
            back.SaveToStreamWide(again);
        else
            back.SaveToStream(again);
        fuzzsupport::Check(again == saved, wide ? "wide save, load, save" : "save, load, save");
    }
    return 0;
}
