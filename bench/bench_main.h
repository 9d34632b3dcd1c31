#pragma once

// The benchmarks are linked into one program, build/bench/benches, with the tests' main (see
// tests/support/test_registry.h): `benches bench_<name> [options]` runs one in a process of its
// own, and the program lists them when it is run without a name. A benchmark file keeps its
// code in a namespace named after the file and ends it with VARNEL_BENCH_MAIN(entry), which
// registers entry under the file's base name. entry is the benchmark's main,
// int entry(int argc, char **argv): it sees the program's name and the benchmark's own
// options, and its result is the process's exit code.
#include "support/test_registry.h"

#define VARNEL_BENCH_MAIN(entry)                                                                   \
    [[maybe_unused]] const bool registered_ = TestSupport::registerTest(__FILE__, &entry);

#include <algorithm>
#include <vector>

namespace Bench {

// The value at fraction p (0 … 1) of the sorted values, the nearest rank; 0 without values.
inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    if (values.empty()) {
        return 0;
    }
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

} // namespace Bench
