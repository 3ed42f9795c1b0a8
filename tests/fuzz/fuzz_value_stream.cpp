// Fuzz target: the engine's value stream read value by value as the input's first bytes choose
// (begin, end, Boolean, integer, text, text list, seek), then written out and read back.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "g3Exception.h"
#include "g3Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte counts the operations, capped by the bytes left after it, and the bytes after
    // the operation bytes become the stream's text: data {5, a, b} gives size 3, ops = min(5, 2) =
    // 2 and an empty text.
    const std::size_t ops = std::min<std::size_t>(data[0], size - 1);
    const std::string text(reinterpret_cast<const char*>(data + 1 + ops), size - 1 - ops);
    g3::TMemoryTextStream s(text);
    for (std::size_t i = 0; i < ops; ++i) {
        try {
            // Each operation byte picks one of nine actions modulo 9, and an exception from one
            // action is swallowed so the next action runs from wherever the stream now stands.
            switch (data[1 + i] % 9) {
                case 0:
                    s.ReadBegin();
                    break;
                case 1:
                    s.ReadEnd();
                    break;
                case 2:
                    (void)s.ReadBoolean();
                    break;
                case 3:
                    (void)s.ReadInteger();
                    break;
                case 4:
                    (void)s.ReadInt64();
                    break;
                case 5:
                    (void)s.ReadString();
                    break;
                case 6: {
                    std::vector<std::string> list;
                    s.ReadStrings(list);
                    break;
                }
                case 7:
                    (void)s.IsEnd();
                    (void)s.IsToken("}");
                    break;
                case 8:
                    // One byte gives both the offset and the origin: byte 8 selects this case and
                    // gives offset 8 - 128 = -120 and origin 8 % 3 = 2, so offsets range from -128
                    // to 127.
                    s.Seek(static_cast<std::int32_t>(data[1 + i]) - 128, data[1 + i] % 3);
                    break;
            }
        } catch (const std::exception&) {
        }
    }
    // Every line written as a text reads back as that text.
    s.Seek(0, 0);
    std::vector<std::string> values;
    // Texts are read from the start until the position reaches the count; the first read that
    // throws ends the collection instead of skipping ahead.
    while (s.GetPosition() < s.Count()) {
        try {
            values.push_back(s.ReadString());
        } catch (const std::exception&) {
            break;
        }
    }
    g3::TMemoryTextStream out;
    for (const std::string& v : values) out.WriteString(v);
    // A fresh stream rereads the written text, so the values must come back in the same order,
    // each equal to what was written.
    g3::TMemoryTextStream back(out.Text());
    for (const std::string& v : values)
        fuzzsupport::Check(back.ReadString() == v, "a written text reads back", v);
    return 0;
}
