// Key names and the key filter.
#include <gtest/gtest.h>

#include "g3KeyNames.h"

using namespace e3;

// Each row pairs a key code and shift state with the name KeyName must give. Modifiers always come
// out as Shift, Ctrl, Alt, in that order. The digit key '5' and code 101 both name "5", so two
// codes share one name. Codes 136, 186 and 300 give an empty name.
TEST(KeyNames, Table) {
    struct Case {
        uint16_t Key;
        vcl::TShiftState Shift;
        const char* Name;
    } cases[] = {
        {8, 0, "Backspace"},
        {13, 0, "Enter"},
        {27, 0, "Escape"},
        {33, 0, "Page Up"},
        {40, 0, "Down"},
        {46, 0, "Delete"},
        {'5', 0, "5"},
        {101, 0, "5"},
        {'S', vcl::ssCtrl, "Ctrl+S"},
        {116, vcl::ssShift, "Shift+F5"},
        {'A', vcl::ssShift | vcl::ssCtrl | vcl::ssAlt, "Shift+Ctrl+Alt+A"},
        {46, vcl::ssCtrl | vcl::ssAlt, "Ctrl+Alt+Delete"},
        {135, 0, "F24"},
        {136, 0, ""},
        {186, 0, ""},
        {300, 0, ""},
    };
    // The key code is streamed into the failure message so a failing row shows which code it was.
    for (const auto& c : cases) EXPECT_EQ(KeyName(c.Key, c.Shift), c.Name) << c.Key;
}

// ShortCutName matches the key against names separated by CR LF or "||", compared without case, so
// "ctrl+s" matches Ctrl+S. It writes the matched name only on a hit, so a miss leaves name as it
// was.
TEST(KeyNames, Filter) {
    std::string name = "unchanged";
    const std::string filter = "F5\r\nctrl+s";
    EXPECT_TRUE(ShortCutName(filter, 116, 0, name));
    EXPECT_EQ(name, "F5");
    EXPECT_TRUE(ShortCutName(filter, 'S', vcl::ssCtrl, name));
    EXPECT_EQ(name, "Ctrl+S");
    name = "unchanged";
    EXPECT_FALSE(ShortCutName(filter, 117, 0, name));
    EXPECT_EQ(name, "unchanged");
    EXPECT_FALSE(ShortCutName(filter, 186, 0, name));
    EXPECT_TRUE(ShortCutName("F5||Ctrl+S", 'S', vcl::ssCtrl, name));
}
