// The edit history's memory budget.
#include "editor/history_budget.h"

#include <unistd.h>

#include <algorithm>
#include <numeric>

namespace {

constexpr size_t kHistoryBudgetCap = size_t{1} << 30;

}  // namespace

size_t history_memory_budget(size_t physical_bytes) {
    if (physical_bytes == 0)
        return kHistoryBudgetCap;  // unknown: the cap alone
    // With 2 GiB of memory this gives 512 MiB; from 4 GiB up the cap applies.
    return std::min(kHistoryBudgetCap, physical_bytes / 4);
}

size_t history_memory_budget() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    // sysconf reports failure as -1, which the casts below would turn into a huge size.
    if (pages <= 0 || page_size <= 0)
        return history_memory_budget(0);
    return history_memory_budget(size_t(pages) * size_t(page_size));
}

size_t history_entries_to_drop(const std::vector<size_t>& sizes, size_t shown, size_t budget) {
    size_t total = std::accumulate(sizes.begin(), sizes.end(), size_t{0});
    size_t drop = 0;
    // Sizes {5, 4, 3} with shown 2 and budget 7: the total falls from 12 to 7, so one entry goes.
    while (drop < shown && drop < sizes.size() && total > budget) {
        total -= sizes[drop];
        ++drop;
    }
    return drop;
}
