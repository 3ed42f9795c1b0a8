// Type codes of the two interfaces and narrowing of absent references.
#include <gtest/gtest.h>

#include "GUIServerTypes.h"

using namespace tool;

TEST(TypeCodes, CdrFormOfBothInterfaces) {
    EXPECT_EQ(GUIEngineTypeCodeHex(),
              "010000000e00000032000000010000001c00000049444c3a4755495365727665722f475549456e67696e"
              "653a312e3000"
              "0a000000475549456e67696e6500");
    // Same layout: encapsulation length 66, the factory's id (36 bytes with its NUL) and name (18).
    EXPECT_EQ(FGUIEngineFactoryTypeCodeHex(),
              "010000000e00000042000000010000002400000049444c3a4755495365727665722f46475549456e6769"
              "6e65466163"
              "746f72793a312e30001200000046475549456e67696e65466163746f727900");
    EXPECT_EQ(&GUIEngineTypeCodeHex(), &GUIEngineTypeCodeHex());  // built once
}

TEST(Narrowing, NoReferenceGivesNone) {
    EXPECT_TRUE(CORBA::is_nil(NarrowGUIEngine(CORBA::Object::_nil())));
    EXPECT_TRUE(CORBA::is_nil(NarrowFGUIEngineFactory(CORBA::Object::_nil())));
}
