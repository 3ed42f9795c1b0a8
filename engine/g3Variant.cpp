/*
 * Implements a tagged value in which fKind selects the meaningful storage: fInt for Boolean and
 * Integer, fDouble for Double and Date, fText for text, fItems for arrays. ToText renders by kind,
 * and operator== compares kinds before the matching storage.
 */
#include "g3Variant.h"

#include <cmath>

#include "u3Convert.h"
#include "u3StrLib.h"

namespace g3 {

TVariant TVariant::FromDate(double date) {
    TVariant v;
    v.fKind = TKind::Date;
    v.fDouble = date;
    return v;
}

std::string TVariant::ToText() const {
    switch (fKind) {
        case TKind::Unassigned:
            return std::string();
        case TKind::Boolean:
            return fInt ? "True" : "False";
        case TKind::Integer:
            return std::to_string(fInt);
        case TKind::Double:
            return u3::FloatToDotText(fDouble);
        case TKind::Date:
            // A value with no fractional part is printed as a date only; any fraction adds the
            // time of day.
            if (fDouble == std::floor(fDouble)) return u3::DateToStr(fDouble);
            return u3::DateTimeToStr(fDouble);
        case TKind::Text:
            return fText;
        case TKind::Array: {
            std::string out;
            for (std::size_t i = 0; i < fItems.size(); ++i) {
                if (i) out += "<|>";
                const TVariant& item = fItems[i];
                // Items are joined with "<|>", and nested arrays recurse. A Boolean inside an
                // array is written "1" or "0", while alone it prints "True" or "False".
                if (item.fKind == TKind::Boolean)
                    out += item.fInt ? "1" : "0";
                else
                    out += item.ToText();
            }
            return out;
        }
    }
    return std::string();
}

bool TVariant::operator==(const TVariant& other) const {
    // Differing kinds are never equal, so Boolean true is not Integer 1, and a Date is not a
    // Double of the same number. Doubles compare with ==, so a NaN never equals itself.
    if (fKind != other.fKind) return false;
    switch (fKind) {
        case TKind::Unassigned:
            return true;
        case TKind::Boolean:
        case TKind::Integer:
            return fInt == other.fInt;
        case TKind::Double:
        case TKind::Date:
            return fDouble == other.fDouble;
        case TKind::Text:
            return fText == other.fText;
        case TKind::Array:
            return fItems == other.fItems;
    }
    return false;
}

}  // namespace g3
