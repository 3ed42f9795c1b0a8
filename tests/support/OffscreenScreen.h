// The screen of the headless runs: Qt's offscreen platform given a screen of 3840x2400
// (screen-3840x2400.json), on which every window of the tool opens at its own size, also at
// 200 %. Without a configuration the offscreen platform makes up a screen of 800x600, to which
// larger windows are fitted as on any screen.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "TestSupport.h"

#ifndef E3_OFFSCREEN_SCREEN
#error "E3_OFFSCREEN_SCREEN names the offscreen platform's screen configuration"
#endif

namespace testsupport {

// The offscreen platform with that screen where no platform is named or the offscreen one is
// named alone; another platform, or the offscreen one given its own screen, stays. Called before
// the Qt application is made: the processes started later inherit the choice.
// The screen's file is given where the processes the tests start as other accounts may read it
// (a copy, where the tree it lies in is closed to them).
inline void UseOffscreenScreen() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string_view(platform) == "offscreen" ||
        std::string_view(platform) == "offscreen:configfile=" E3_OFFSCREEN_SCREEN)
        ::setenv("QT_QPA_PLATFORM",
                 ("offscreen:configfile=" + ReachableCopy(E3_OFFSCREEN_SCREEN)).c_str(), 1);
}

}  // namespace testsupport
