// Side-by-side figures: the program's time against the tool an administrator would use instead
// (or the bare library), measured in pairs, one of each in turn, so that the machine's load falls
// on both alike; the ratio of each pair, their median and their spread.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace benchpairs {

class TPairs {
public:
    // One pair: the program's seconds and the yardstick's.
    void Add(double ours, double theirs) {
        FOurs.push_back(ours);
        FTheirs.push_back(theirs);
    }

    // Counters ours_ms, <name>_ms (medians) and ratio_median, ratio_min, ratio_max, and under the
    // title one line per pair on standard error.
    void Report(benchmark::State& state, const std::string& title,
                const std::string& theirsName) const {
        if (FOurs.empty()) return;
        std::vector<double> ratios;
        for (size_t i = 0; i < FOurs.size(); ++i) ratios.push_back(FOurs[i] / FTheirs[i]);
        state.counters["ours_ms"] = Median(FOurs) * 1e3;
        state.counters[theirsName + "_ms"] = Median(FTheirs) * 1e3;
        state.counters["ratio_median"] = Median(ratios);
        state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
        state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
        std::fprintf(stderr, "%s\npair  %12s  %12s  ratio\n", title.c_str(), "ours ms",
                     (theirsName + " ms").c_str());
        for (size_t i = 0; i < FOurs.size(); ++i)
            std::fprintf(stderr, "%4zu  %12.3f  %12.3f  %5.2f\n", i + 1, FOurs[i] * 1e3,
                         FTheirs[i] * 1e3, ratios[i]);
    }

private:
    static double Median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    std::vector<double> FOurs, FTheirs;
};

}  // namespace benchpairs
