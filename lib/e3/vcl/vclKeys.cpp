/*
 * Translates between Qt key codes and the client's virtual-key codes, and between Qt modifiers and
 * buttons and the shift bits events carry. QtKeyToVirtualKey and VirtualKeyToQtKey compute
 * letters, digits and function keys as offsets from a range start and search the kKeys table for
 * the rest. The forward mapping lets the keypad flag pick keypad codes before the table is
 * searched. The reverse mapping drops the keypad distinction.
 */
#include "vclKeys.h"

namespace vcl {

namespace {
struct TKeyPair {
    int Qt;
    uint16_t Vk;
};
// Keys appearing twice (Tab and Backtab, Return and Enter) share one code; a reverse search
// returns the first pair, so VK_TAB gives Key_Tab.
const TKeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},  {Qt::Key_Tab, VK_TAB},       {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},   {Qt::Key_Enter, VK_RETURN},  {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},      {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},     {Qt::Key_PageUp, VK_PRIOR},  {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},         {Qt::Key_Home, VK_HOME},     {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},           {Qt::Key_Right, VK_RIGHT},   {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},   {Qt::Key_Delete, VK_DELETE}, {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20},        {Qt::Key_Print, 44},         {Qt::Key_Menu, 93},
    {Qt::Key_NumLock, 144},        {Qt::Key_ScrollLock, 145},   {Qt::Key_Semicolon, 186},
    {Qt::Key_Equal, 187},          {Qt::Key_Comma, 188},        {Qt::Key_Minus, 189},
    {Qt::Key_Period, 190},         {Qt::Key_Slash, 191},        {Qt::Key_QuoteLeft, 192},
    {Qt::Key_BracketLeft, 219},    {Qt::Key_Backslash, 220},    {Qt::Key_BracketRight, 221},
    {Qt::Key_Apostrophe, 222},
};
}  // namespace

uint16_t QtKeyToVirtualKey(int key, bool keypad) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint16_t>('A' + (key - Qt::Key_A));
    // With keypad, Qt::Key_5 gives VK_NUMPAD0 + 5 = 101; without it, '5'.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<uint16_t>(
            (keypad ? static_cast<int>(VK_NUMPAD0) : static_cast<int>('0')) + (key - Qt::Key_0));
    // Qt::Key_F3 gives VK_F1 + 2 = 114.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<uint16_t>(VK_F1 + (key - Qt::Key_F1));
    // Runs before the table search, so a keypad minus gives VK_SUBTRACT rather than the table's
    // code for Minus.
    if (keypad) {
        switch (key) {
            case Qt::Key_Plus:
                return VK_ADD;
            case Qt::Key_Minus:
                return VK_SUBTRACT;
            case Qt::Key_Asterisk:
                return VK_MULTIPLY;
            case Qt::Key_Slash:
                return VK_DIVIDE;
            case Qt::Key_Period:
            case Qt::Key_Comma:
                return VK_DECIMAL;
            default:
                break;
        }
    }
    for (const auto& k : kKeys)
        if (k.Qt == key) return k.Vk;
    return 0;
}

int VirtualKeyToQtKey(uint16_t vk) {
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
    // Keypad codes come back as plain digit keys, so 101 gives Qt::Key_5.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return Qt::Key_0 + (vk - VK_NUMPAD0);
    if (vk >= VK_F1 && vk <= VK_F24) return Qt::Key_F1 + (vk - VK_F1);
    // VK_ADD is the one keypad operator matched here; other codes go to the table search.
    if (vk == VK_ADD) return Qt::Key_Plus;
    for (const auto& k : kKeys)
        if (k.Vk == vk) return k.Qt;
    return Qt::Key_unknown;
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons, bool dbl) {
    TShiftState s = 0;
    if (mods & Qt::ShiftModifier) s |= ssShift;
    if (mods & Qt::AltModifier) s |= ssAlt;
    if (mods & Qt::ControlModifier) s |= ssCtrl;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    if (dbl) s |= ssDouble;
    return s;
}

// Only the three keyboard bits carry over; button and double-click bits are dropped.
Qt::KeyboardModifiers ModifiersOf(TShiftState shift) {
    Qt::KeyboardModifiers m;
    if (shift & ssShift) m |= Qt::ShiftModifier;
    if (shift & ssAlt) m |= Qt::AltModifier;
    if (shift & ssCtrl) m |= Qt::ControlModifier;
    return m;
}

// Any button other than right or middle, Qt::NoButton included, counts as left.
TMouseButton MouseButtonOf(Qt::MouseButton b) {
    if (b == Qt::RightButton) return mbRight;
    if (b == Qt::MiddleButton) return mbMiddle;
    return mbLeft;
}

}  // namespace vcl
