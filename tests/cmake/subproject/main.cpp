// A program of another project that links the administration tool's layers.
#include "u3Base64.h"

int main() {
    return u3::EncodeStringBase64("e3") == "ZTM=" ? 0 : 1;
}
