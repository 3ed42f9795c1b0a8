// The comparisons with which the sorted grids order their rows.
#include "LibGridSort.h"

#include <cmath>

#include "u3Convert.h"
#include "u3Text.h"

namespace tool {

int CompareTextKeys(const std::string& a, const std::string& b) {
    return u3::CompareText(a, b);
}

int CompareIntStrings(const std::string& a, const std::string& b) {
    std::int64_t x = 0, y = 0;
    if (!u3::TryStrToInt64(a, x) || !u3::TryStrToInt64(b, y)) throw EAbort();
    return x < y ? -1 : x > y ? 1 : 0;
}

int CompareDays(double a, double b) {
    const double x = std::trunc(a), y = std::trunc(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace tool
