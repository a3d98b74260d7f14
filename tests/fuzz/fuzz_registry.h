/*
** The fuzz targets compiled into the replay test, one row per
** tests/fuzz/<name>_fuzz.cpp, in name order (the table is generated).
*/
#ifndef NB_TESTS_FUZZ_FUZZ_REGISTRY_H
#define NB_TESTS_FUZZ_FUZZ_REGISTRY_H

#include <cstddef>
#include <cstdint>

struct FuzzTarget {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
};

extern const FuzzTarget kFuzzTargets[];
extern const size_t kFuzzTargetCount;

#endif
