/*
** The stored layouts of the generated tables and their resource sources.
**
** Resource files hold every number big-endian; the program's byte-order
** pass turns these types into the processor's order as they are loaded, so
** the bytes here are written big-endian. A value that does not fit its
** field is an error of the generator's grids or scales and stops the build.
*/
#ifndef NB_TOOLS_CRITICAL_TABLES_TABLE_RESOURCES_H
#define NB_TOOLS_CRITICAL_TABLES_TABLE_RESOURCES_H

#include <cstdint>
#include <string>
#include <vector>

namespace nbtables {

/* A critical-value table ('ASRT', 'AD2T'): i16 scale, df count and k count,
   i32 offsets of the k list, the df list and the values, then the i16
   lists and the df-by-k values, each value / scale. */
struct CriticalTable {
  int scale = 0;
  std::vector<int> ks;
  std::vector<int> dfs;
  std::vector<std::vector<double>> values; /* [df row][k column] */
};
std::vector<uint8_t> CriticalTableBytes(const CriticalTable& table);

/* A constant table ('QRCT'): bytes 0-1 unused, i32 scale (entry 0), then
   i32 entry n for n = 1 to the last, each constant / scale; entry 1 is
   unused. `byN[n]` is the constant for n (entries 0 and 1 are ignored). */
std::vector<uint8_t> ConstantTableBytes(int32_t scale, const std::vector<double>& byN);

/* A percentage-point table ('QRPT'): i16 first n, unused i16, i16 step,
   i16 row count, i32 probability scale, i32 value scale, the 23 i32
   probabilities (bytes 16 to 107), then from byte 108 rows of 23 i32
   values, one row per grid n. */
struct PercentagePointTable {
  int firstN = 0;
  int step = 0;
  int32_t probabilityScale = 0;
  int32_t valueScale = 0;
  std::vector<double> probabilities;
  std::vector<std::vector<double>> values; /* [row][probability] */
};
std::vector<uint8_t> PercentagePointBytes(const PercentagePointTable& table);

/* One `resource 'TYPE' id, hex { ... }` statement, its bytes 16 to a line,
   after `comment` written as # lines. */
std::string HexResource(const char* type, int id, const std::string& comment, const std::vector<uint8_t>& bytes);

}  // namespace nbtables

#endif
