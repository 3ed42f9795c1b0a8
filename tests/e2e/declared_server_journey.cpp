// The installation's account has root's part start and stop a server that root declared for
// another account, as the services page and the jobs do. Run by the root-audit test through
// sudo, where E3_JOURNEYS_DECLARED_SERVER names the server ("<account> <program> <argument>");
// skipped elsewhere.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Processes.h"
#include "TestSupport.h"

namespace {

// The process of `program` that process `parent` started (read from /proc, as any account may
// for any process); 0 while there is none.
uint32_t ChildOf(uint32_t parent, const std::string& program) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string stat = testsupport::ReadAll((e.path() / "stat").string());
        const std::size_t paren = stat.rfind(')');
        if (paren == std::string::npos) continue;
        std::istringstream fields(stat.substr(paren + 2));
        std::string state;
        uint32_t ppid = 0;
        const std::string line = testsupport::ReadAll((e.path() / "cmdline").string());
        if (fields >> state >> ppid && ppid == parent && line.c_str() == program)
            return static_cast<uint32_t>(std::strtoul(e.path().filename().c_str(), nullptr, 10));
    }
    return 0;
}

}  // namespace

TEST(DeclaredServer, StartedAndStoppedThroughRootsPart) {
    const char* declared = std::getenv("E3_JOURNEYS_DECLARED_SERVER");
    if (!declared || !*declared) GTEST_SKIP() << "no server declared for this run";
    std::istringstream in(declared);
    std::string account, program, argument;
    ASSERT_TRUE(in >> account >> program >> argument) << declared;
    platform::IProcesses& processes = platform::Processes();
    // Its program with arguments root did not declare: refused, saying nothing of the program.
    try {
        processes.StartChecked(program, {"--other"}, account);
        ADD_FAILURE() << "started with undeclared arguments";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("the request is not allowed"), std::string::npos)
            << e.what();
    }
    // Started as its account (through runuser, the process answered), stopped, waited for.
    const uint32_t starter = processes.StartChecked(program, {argument}, account);
    uint32_t server = 0;
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return (server = ChildOf(starter, program)) != 0; }, 120000));
    EXPECT_EQ(platform::ProcessUserName(server), account);
    EXPECT_TRUE(processes.RequestClose(server));
    EXPECT_NE(processes.Wait(starter), 0) << "the server ran to its end";
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(server)));
}
