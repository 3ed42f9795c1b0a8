// Resources held in the program, embedded at build time.
#include <gtest/gtest.h>

#include "g3Resources.h"

// The macro defines g3::embedded::engine_tests. The test calls it before any lookup so the
// embedded resources are registered.
G3_EMBEDDED_RESOURCES(engine_tests)

TEST(Resources, EmbeddedAtBuildTimeAndFoundWithoutCase) {
    g3::embedded::engine_tests();
    std::string bytes;
    ASSERT_TRUE(g3::LoadProgramResource("embeddedsample_TFM", bytes));
    EXPECT_EQ(bytes, "{\r\n[\r\nClassName\r\nTe3_ClientForm\r\n]\r\n}\r\n");
    ASSERT_TRUE(g3::LoadProgramResource("EmbeddedDot_png", bytes));
    // The length 8 is given explicitly because the expected bytes hold a NUL.
    EXPECT_EQ(bytes, std::string("\x89PNG\0\1\"\\", 8));
    EXPECT_FALSE(g3::LoadProgramResource("Missing_png", bytes));
}

TEST(Resources, TextWithLinesEndedByCrLf) {
    // LF, a lone CR and the unterminated end all come back as CR LF. The upper-case lookup finds
    // the resource until it is unregistered.
    g3::RegisterResource("Lines_tfm", "a\nb\rc");
    std::string text;
    ASSERT_TRUE(g3::LoadResourceToString("LINES_TFM", text));
    EXPECT_EQ(text, "a\r\nb\r\nc\r\n");
    g3::UnregisterResource("Lines_tfm");
    EXPECT_FALSE(g3::LoadResourceToString("LINES_TFM", text));
}
