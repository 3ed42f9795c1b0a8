// The key table: Qt keys to the virtual-key codes and shift bits that events carry.
#pragma once

#include <Qt>
#include <cstdint>

namespace vcl {

// Shift state bits as events carry them.
enum TShiftBit : int {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64
};
using TShiftState = int;

enum TMouseButton : int { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

// Virtual-key codes used by the client.
enum TVirtualKey : uint16_t {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_PRIOR = 33,
    VK_NEXT = 34,
    VK_END = 35,
    VK_HOME = 36,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_INSERT = 45,
    VK_DELETE = 46,
    VK_NUMPAD0 = 96,
    VK_MULTIPLY = 106,
    VK_ADD = 107,
    VK_SUBTRACT = 109,
    VK_DECIMAL = 110,
    VK_DIVIDE = 111,
    VK_F1 = 112,
    VK_F24 = 135
};

// The virtual-key code of a Qt key (0 when it has none). `keypad` marks keys of the
// numeric keypad, whose digits have their own codes.
uint16_t QtKeyToVirtualKey(int qtKey, bool keypad);
// The Qt key of a virtual-key code (Qt::Key_unknown when none); used to synthesise input.
int VirtualKeyToQtKey(uint16_t vk);
// Shift bits of keyboard modifiers and mouse buttons.
TShiftState ShiftStateOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = Qt::NoButton,
                         bool dbl = false);
Qt::KeyboardModifiers ModifiersOf(TShiftState shift);
TMouseButton MouseButtonOf(Qt::MouseButton b);

}  // namespace vcl
