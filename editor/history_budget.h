// The edit history's memory budget: how much image memory the undo steps of
// one window may hold, and which of the oldest steps to let go.
#pragma once

#include <cstddef>
#include <vector>

// 1 GiB, or a quarter of the physical memory when that is less.
size_t history_memory_budget();
size_t history_memory_budget(size_t physical_bytes);

// How many of the oldest entries (sizes in bytes, oldest first) to drop so that
// the rest fit `budget`. The entry at `shown` and everything after it are kept
// even when they alone exceed the budget.
size_t history_entries_to_drop(const std::vector<size_t>& sizes, size_t shown, size_t budget);
