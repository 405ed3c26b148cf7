// The edit history's memory budget and which undo steps it lets go.
#include <gtest/gtest.h>

#include <vector>

#include "editor/history_budget.h"

namespace {

// Checks how large a memory budget the edit history gets for a given amount of physical memory,
// and how many of its oldest steps must go before the rest fits.
constexpr size_t GiB = size_t{1} << 30;

TEST(HistoryBudget, OneGibibyteOrAQuarterOfThePhysicalMemory) {
    EXPECT_EQ(history_memory_budget(size_t{64} * GiB), GiB);
    EXPECT_EQ(history_memory_budget(4 * GiB), GiB);
    EXPECT_EQ(history_memory_budget(2 * GiB), GiB / 2);
    EXPECT_EQ(history_memory_budget(0), GiB);  // unknown
    const size_t here = history_memory_budget();
    EXPECT_GT(here, 0u);
    EXPECT_LE(here, GiB);
}

TEST(HistoryBudget, OldestStepsGoFirstAndTheShownOneStays) {
    // Sizes run oldest first, and a total equal to the budget fits: {40, 5, 5, 10} adds up to 60,
    // so dropping the 40 leaves exactly 20 and the answer is 1.
    const struct {
        const char* name;
        std::vector<size_t> sizes;
        size_t shown;
        size_t budget;
        size_t drop;
    } cases[] = {
        {"within_budget", {10, 10, 10}, 2, 30, 0},
        {"one_over", {10, 10, 10}, 2, 29, 1},
        {"oldest_first_until_it_fits", {40, 5, 5, 10}, 3, 20, 1},
        {"several", {10, 10, 10, 10, 10}, 4, 25, 3},
        {"shown_alone_over_budget", {10, 10, 50}, 2, 20, 2},
        {"never_past_the_shown_entry", {10, 10, 50, 50}, 1, 20, 1},
        {"empty", {}, 0, 0, 0},
        {"single_entry_over_budget", {100}, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(history_entries_to_drop(c.sizes, c.shown, c.budget), c.drop);
    }
}

}  // namespace
