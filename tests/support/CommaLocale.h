// A locale whose decimal separator is a comma, set for a test's span as a GUI library sets the
// user's locale when it starts (Qt calls setlocale(LC_ALL, "")). A system locale (pt_BR, de_DE)
// is taken when one is installed; otherwise a locale with only its numbers defined is built with
// localedef (part of every glibc system) into a folder of the process's own, so that no system
// setting or package is needed.
#pragma once

#include <locale.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "TestSupport.h"

namespace testsupport {

class CommaLocale {
public:
    CommaLocale() {
        const char* current = ::setlocale(LC_ALL, nullptr);
        FOld = current ? current : "C";
        for (const char* name : {"pt_BR.UTF-8", "pt_BR.utf8", "de_DE.UTF-8", "de_DE.utf8"})
            if (::setlocale(LC_ALL, name) && CommaDecimal()) {
                FActive = true;
                return;
            }
        ::setlocale(LC_ALL, FOld.c_str());
        const std::string& dir = BuiltLocaleDir();
        if (dir.empty()) return;
        ::setenv("LOCPATH", dir.c_str(), 1);
        FActive = ::setlocale(LC_NUMERIC, "e3comma") && CommaDecimal();
    }
    ~CommaLocale() {
        ::setlocale(LC_ALL, FOld.c_str());
        ::unsetenv("LOCPATH");
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // False when no comma locale could be had (the test says so and skips).
    bool Active() const { return FActive; }

private:
    static bool CommaDecimal() {
        const lconv* c = ::localeconv();
        return c && c->decimal_point && std::string(c->decimal_point) == ",";
    }

    // The folder holding "e3comma", built once per process; empty when localedef failed.
    static const std::string& BuiltLocaleDir() {
        static TempDir dir("e3locale");
        static const std::string built = [] {
            const std::string d = dir.path();
            if (d.empty()) return std::string();
            WriteAll(d + "/comma.src",
                     "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n"
                     "END LC_NUMERIC\n");
            WriteAll(d + "/ascii.charmap",
                     "<code_set_name> E3ASCII\n<mb_cur_min> 1\n<mb_cur_max> 1\nCHARMAP\n"
                     "<U002C> /x2c COMMA\n<U002E> /x2e FULL STOP\nEND CHARMAP\n");
            // Warnings about the categories left undefined make its exit status 1.
            const std::string command = "localedef -c -i '" + d + "/comma.src' -f '" + d +
                                        "/ascii.charmap' '" + d + "/e3comma' >/dev/null 2>&1";
            (void)std::system(command.c_str());
            return std::filesystem::exists(d + "/e3comma/LC_NUMERIC") ? d : std::string();
        }();
        return built;
    }

    std::string FOld;
    bool FActive = false;
};

}  // namespace testsupport
