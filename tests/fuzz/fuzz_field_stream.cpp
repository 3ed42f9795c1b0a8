// Fuzz target: the tagged value reader and the field value records as the forms archive reads
// them: header values, a field-name list, a row count and records taken by the typed holder,
// each record's data also decoded as every field kind would take it.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "d3FieldStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    d3::TValueReader r(bytes);
    try {
        // The archive's header: text, text, integer, integer, number, text, text, text.
        (void)r.ReadString();
        (void)r.ReadString();
        (void)r.ReadInteger();
        (void)r.ReadInteger();
        (void)r.ReadFloat();
        (void)r.ReadString();
        (void)r.ReadString();
        (void)r.ReadString();
        std::vector<std::string> names;
        d3::ReadStringList(r, names);
        const std::int64_t rows = r.ReadInteger();
        for (std::int64_t row = 0; row < rows && row < 1000; ++row) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                d3::TField16 holder;
                d3::ReadTypedValue(r, holder);
                (void)holder.AsString();
                if (holder.IsNull()) continue;
                const std::string payload(reinterpret_cast<const char*>(holder.Data.data()),
                                          holder.Data.size() - (holder.Data.empty() ? 0 : 1));
                for (int kind = 0; kind <= static_cast<int>(d3::TFieldType::ftFMTBcd); ++kind) {
                    try {
                        (void)d3::DecodeFieldData(static_cast<d3::TFieldType>(kind), payload);
                    } catch (const d3::EDatabase&) {
                    }
                }
            }
        }
        r.ReadListBegin();
        while (!r.EndOfList()) {
            (void)r.ReadString();
            d3::ReadStringList(r, names);
            (void)r.ReadInteger();
            (void)r.ReadChar();
        }
    } catch (const d3::EDatabase&) {
    }
    return 0;
}
