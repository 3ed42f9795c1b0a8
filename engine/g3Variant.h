// The variant values that travel as inputs and outputs of the engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace g3 {

class TVariant {
public:
    enum class TKind { Unassigned, Boolean, Integer, Double, Date, Text, Array };

    TVariant() = default;
    TVariant(bool value) : fKind(TKind::Boolean), fInt(value ? 1 : 0) {}
    TVariant(int value) : fKind(TKind::Integer), fInt(value) {}
    TVariant(unsigned value) : fKind(TKind::Integer), fInt(value) {}
    TVariant(long value) : fKind(TKind::Integer), fInt(value) {}
    TVariant(long long value) : fKind(TKind::Integer), fInt(value) {}
    TVariant(unsigned long value) : fKind(TKind::Integer), fInt(static_cast<std::int64_t>(value)) {}
    TVariant(unsigned long long value)
        : fKind(TKind::Integer), fInt(static_cast<std::int64_t>(value)) {}
    TVariant(float value) : fKind(TKind::Double), fDouble(value) {}
    TVariant(double value) : fKind(TKind::Double), fDouble(value) {}
    TVariant(const char* value) : fKind(TKind::Text), fText(value ? value : "") {}
    TVariant(std::string value) : fKind(TKind::Text), fText(std::move(value)) {}
    TVariant(std::string_view value) : fKind(TKind::Text), fText(value) {}
    TVariant(std::vector<TVariant> items) : fKind(TKind::Array), fItems(std::move(items)) {}
    TVariant(std::initializer_list<TVariant> items) : fKind(TKind::Array), fItems(items) {}

    // A date-time value (days since 30.12.1899).
    static TVariant FromDate(double date);

    TKind Kind() const { return fKind; }
    bool IsUnassigned() const { return fKind == TKind::Unassigned; }
    bool IsArray() const { return fKind == TKind::Array; }

    std::int64_t AsInt64() const { return fInt; }
    double AsDouble() const { return fDouble; }
    bool AsBoolean() const { return fInt != 0; }
    const std::string& AsText() const { return fText; }
    const std::vector<TVariant>& Items() const { return fItems; }

    // General conversion to text: integers in decimal (64-bit), Booleans "True"/"False", numbers
    // with '.' as decimal separator, dates "dd.mm.yyyy[ hh:nn:ss]", Unassigned "", an array its
    // items joined by "<|>".
    std::string ToText() const;

    bool operator==(const TVariant& other) const;

private:
    TKind fKind = TKind::Unassigned;
    std::int64_t fInt = 0;
    double fDouble = 0.0;
    std::string fText;
    std::vector<TVariant> fItems;
};

}  // namespace g3
