// A program of another project that links the administration tool's engine.
#include "g3Stream.h"

int main() {
    return g3::EscapeLineBreaks("e3\r\nadmin") == "e3||admin" ? 0 : 1;
}
