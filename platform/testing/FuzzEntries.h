// The fuzz entry points of the replay program (oz_fuzz_replay): each reader's
// entry, compiled under its own name, with the target name CTest gives it.
#pragma once
#include <cstddef>
#include <cstdint>

struct OzFuzzEntry {
    const char* name;
    int (*entry)(const uint8_t* data, size_t size);
};

extern const OzFuzzEntry kOzFuzzEntries[];
extern const size_t kOzFuzzEntryCount;
