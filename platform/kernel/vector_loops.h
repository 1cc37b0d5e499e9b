// Whether the vector loops may run: the one processor check and the one
// switch behind every loop that has a vector form.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define MIRAVEL_X86 1
#endif

enum class VectorSet { Ssse3, Sse41, Avx2 };

// True when the processor has the set and the vector loops are switched on.
// The switch starts on unless MIRAVEL_VECTOR_LOOPS=0 is in the environment;
// a loop that finds it off runs its plain form, which gives the same pixels.
bool UseVectorLoops(VectorSet set);
// Tests and benchmarks switch the loops off to compare the plain forms.
void EnableVectorLoops(bool enabled);

inline bool UseSsse3() { return UseVectorLoops(VectorSet::Ssse3); }
inline bool UseSse41() { return UseVectorLoops(VectorSet::Sse41); }
inline bool UseAvx2() { return UseVectorLoops(VectorSet::Avx2); }
