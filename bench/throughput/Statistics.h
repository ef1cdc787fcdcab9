// The figures the driver's tables show of a writer's rounds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "TimedRun.h"

namespace Throughput {

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

template <typename Field>
std::vector<double> Column(const std::vector<Sample>& samples, Field field) {
    std::vector<double> values;
    for (const Sample& sample : samples) values.push_back(sample.*field);
    return values;
}

// Ratio of two writers' times taken round by round, so that a slow stretch
// of the machine affects both sides of each ratio alike.
inline double PairedRatio(const std::vector<Sample>& top, const std::vector<Sample>& bottom,
                          double Sample::*field = &Sample::wall) {
    std::vector<double> ratios;
    for (size_t r = 0; r < top.size() && r < bottom.size(); ++r)
        if (bottom[r].*field > 0) ratios.push_back(top[r].*field / bottom[r].*field);
    return Median(ratios);
}

inline long PeakKiB(const std::vector<Sample>& samples) {
    long peak = 0;
    for (const Sample& sample : samples) peak = std::max(peak, sample.peakKiB);
    return peak;
}

}  // namespace Throughput
