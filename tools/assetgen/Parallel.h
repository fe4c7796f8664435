#pragma once
// Splits a loop over rows across the machine's cores. Every row is computed from its own index
// only, so the result does not depend on how the rows are shared out.

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace assetgen {

inline unsigned workerCount() {
    return std::max(1u, std::thread::hardware_concurrency());
}

// Calls body(row) for every row in [0, rows). Rows are handed out in small blocks from a
// shared counter, so threads that finish early take over the rest of the work.
template <typename Body>
void parallelRows(int rows, const Body& body) {
    constexpr int block = 8;
    std::atomic<int> next{0};
    auto work = [&] {
        for (int start = next.fetch_add(block); start < rows; start = next.fetch_add(block)) {
            for (int row = start; row < std::min(rows, start + block); ++row) body(row);
        }
    };
    std::vector<std::thread> helpers;
    unsigned count = std::min<unsigned>(workerCount(), unsigned(rows + block - 1) / block);
    for (unsigned i = 1; i < count; ++i) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace assetgen
