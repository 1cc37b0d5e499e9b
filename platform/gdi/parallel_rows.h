// Spreading the rows of one drawing operation over a few worker threads.
#pragma once

#include <functional>

// Runs fn(first, last) over [0, n) in chunks taken by up to `threads`
// threads, the caller among them, and returns when every chunk is done.
// The workers are started once and kept; a second caller while a job runs
// does its work alone. Chunks are taken as threads come free, so a thread
// the system holds back does not hold the others up.
void ParallelRows(int n, int threads, const std::function<void(int first, int last)>& fn);
