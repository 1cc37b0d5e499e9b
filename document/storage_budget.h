// One account of the storage every open picture holds (its device bitmap or
// 8-bit rows), against a budget for all of them together: no set of files,
// hostile or genuine, can drive the machine out of memory.
#pragma once

#include <cstdint>

// Counts `bytes` against the budget when they fit beside what the open
// pictures hold; false, counting nothing, when they do not. The budget is
// what the system had available at the first picture, less a reserve for
// everything else, and `bytes` must also fit in what it has available now.
bool ReservePictureStorage(std::int64_t bytes);
// Gives back what ReservePictureStorage counted, as the storage is freed.
void ReturnPictureStorage(std::int64_t bytes);
std::int64_t PictureStorageInUse();
// A budget of `bytes` in place of the system's figures (tests); 0 goes back
// to the system's.
void SetPictureStorageBudget(std::int64_t bytes);

// The system's available memory (MemAvailable) in bytes; -1 when unknown.
std::int64_t AvailableMemoryBytes();
// What a picture may count on out of `available` bytes: a quarter, and at
// least 512 MiB, stay for the rest of the desktop.
std::int64_t BudgetFromAvailable(std::int64_t available);
