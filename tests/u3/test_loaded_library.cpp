// Libraries loaded at their first use: a present library gives its functions, a missing library
// or function gives an error that names it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "u3LoadedLibrary.h"

namespace {

using TStrlen = std::size_t (*)(const char*);

TEST(LoadedLibrary, PresentLibraryGivesItsFunctions) {
    u3::TLoadedLibrary libc("libc.so.6");
    TStrlen fn = nullptr;
    libc.Take(fn, "strlen");
    ASSERT_TRUE(libc.Loaded()) << libc.Error();
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn("four"), 4u);
}

TEST(LoadedLibrary, MissingLibraryOrFunctionIsNamedInTheError) {
    struct TCase {
        const char* Library;
        const char* Function;
        const char* Named;  // what the error names
    };
    const TCase cases[] = {
        {"libe3-not-installed.so.7", "strlen", "libe3-not-installed.so.7"},
        {"libc.so.6", "e3_no_such_function", "e3_no_such_function"},
    };
    for (const TCase& c : cases) {
        u3::TLoadedLibrary lib(c.Library);
        TStrlen fn = reinterpret_cast<TStrlen>(&std::strlen);
        lib.Take(fn, c.Function);
        EXPECT_FALSE(lib.Loaded()) << c.Library;
        EXPECT_EQ(fn, nullptr) << c.Library;
        EXPECT_NE(lib.Error().find("The library " + std::string(c.Library) + " could not be loaded"),
                  std::string::npos)
            << lib.Error();
        EXPECT_NE(lib.Error().find(c.Named), std::string::npos) << lib.Error();
    }
}

}  // namespace
