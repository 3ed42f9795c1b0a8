// Every text form of the installation loads into a window or frame (unknown classes are only
// logged, a load that ends early is a failure).
#include <filesystem>

#include "ClientTestEnv.h"

using e3test::ClientTest;

TEST_F(ClientTest, EveryInstalledTextFormLoads) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(E3_RESOURCE_DIR) / "config" / "tfm";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) GTEST_SKIP() << "no text forms yet";
    int count = 0;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (entry.path().extension() != ".tfm") continue;
        ++count;
        std::string before = ProcessLog();
        g3::TMemoryTextStream s(e3test::ReadAll(entry.path().string()));
        std::unique_ptr<vcl::TComponent> built(e3::LoadTextForm(s));
        EXPECT_NE(built, nullptr) << entry.path();
        std::string added = ProcessLog().substr(before.size());
        EXPECT_EQ(added.find("load ended early"), std::string::npos) << entry.path() << "\n"
                                                                     << added;
    }
    if (count == 0) GTEST_SKIP() << "no text forms yet";
}
