// A stand-in live-update client for tests and the demo. "check" looks for an update: when the
// file "update-available" lies beside the program it writes "server.txt" with "OK" and
// "server.xml", else "server.txt" with "NONE". Without "check" it is the update run, which only
// removes "update-available". Every run appends its arguments to "LUClient.log" beside it.
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {
std::string Folder(const char* argv0) {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(argv0);
    const auto slash = self.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : self.substr(0, slash + 1);
}
bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}
}  // namespace

int main(int argc, char** argv) {
    const std::string dir = Folder(argv[0]);
    std::vector<std::string> args(argv + 1, argv + argc);
    {
        std::ofstream log(dir + "LUClient.log", std::ios::app);
        for (size_t i = 0; i < args.size(); ++i) log << (i ? " " : "") << args[i];
        log << "\n";
    }
    bool check = false;
    for (const auto& a : args)
        if (a == "check") check = true;
    const bool available = Exists(dir + "update-available");
    if (check) {
        std::ofstream(dir + "server.txt") << (available ? "OK" : "NONE") << "\r\n";
        if (available) std::ofstream(dir + "server.xml") << "<?xml version=\"1.0\"?><update/>\n";
        return 0;
    }
    if (available) ::unlink((dir + "update-available").c_str());
    ::unlink((dir + "server.xml").c_str());
    return 0;
}
