// Key names and the key filter of client forms.
#pragma once

#include <cstdint>
#include <string>

#include "vclKeys.h"

namespace e3 {

// The name of a key with its shift prefixes ("Shift+Ctrl+Alt+A"); empty when it has none.
std::string KeyName(uint16_t key, vcl::TShiftState shift);
// True, with the name set, when the key has a name that is a line of the filter text.
bool ShortCutName(const std::string& filter, uint16_t key, vcl::TShiftState shift,
                  std::string& name);

}  // namespace e3
