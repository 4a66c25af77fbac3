#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// Median, 95th percentile and maximum of a set of timings, as the widget benchmarks print them.
struct Stats
{
    double median = 0;
    double p95 = 0;
    double max = 0;
    std::size_t count = 0;
};

inline Stats summarize(std::vector<double> samples)
{
    Stats s;
    s.count = samples.size();
    if (samples.empty())
        return s;
    std::sort(samples.begin(), samples.end());
    s.median = samples[samples.size() / 2];
    s.p95 = samples[std::min(samples.size() - 1, std::size_t(double(samples.size()) * 0.95))];
    s.max = samples.back();
    return s;
}
