/*
** Stored layouts of the generated tables (see table_resources.h). The
** layouts are the ones the plug-ins' lookups read: every offset, count and
** unused field is written where the reader expects it.
*/
#include "tools/critical_tables/table_resources.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "platform/big_endian.h"

namespace nbtables {

namespace {

// Turns computed tables into big-endian byte images and prints such an image as a resource
// statement. The three table builders work alike: a header, then the lists, then the values row by
// row, each scaled and passed through one range check that throws. The text writer knows nothing
// of layouts, so any byte vector can go through it. No state is shared between calls.
constexpr size_t kCriticalHeaderSize = 18;
constexpr size_t kPercentageProbabilityCount = 23;
constexpr size_t kBytesPerLine = 16;

// Rounds to the nearest integer, so 2.4 is stored as 2. The range is tested while the value is
// still a double, because converting an out-of-range double to an integer is undefined; NaN and
// infinities are rejected first.
template <typename Int>
Int Checked(double value, const char* what) {
  const double rounded = std::nearbyint(value);
  if (!std::isfinite(rounded) || rounded < double(std::numeric_limits<Int>::min()) ||
      rounded > double(std::numeric_limits<Int>::max()))
    throw std::runtime_error(std::string(what) + " does not fit its stored field");
  return Int(rounded);
}

}  // namespace

std::vector<uint8_t> CriticalTableBytes(const CriticalTable& table) {
  const size_t kCount = table.ks.size();
  const size_t dfCount = table.dfs.size();
  // Offsets count from the start of the bytes: with 2 k values and 3 df values the lists begin at
  // 18 and 22 and the values at 28. The appends below must keep this order and these widths.
  const size_t kOffset = kCriticalHeaderSize;
  const size_t dfOffset = kOffset + 2 * kCount;
  const size_t valueOffset = dfOffset + 2 * dfCount;
  std::vector<uint8_t> out;
  nbbe::AppendI16(&out, Checked<int16_t>(table.scale, "a table scale"));
  nbbe::AppendI16(&out, Checked<int16_t>(double(dfCount), "a df count"));
  nbbe::AppendI16(&out, Checked<int16_t>(double(kCount), "a k count"));
  nbbe::AppendI32(&out, int32_t(kOffset));
  nbbe::AppendI32(&out, int32_t(dfOffset));
  nbbe::AppendI32(&out, int32_t(valueOffset));
  for (int k : table.ks) nbbe::AppendI16(&out, Checked<int16_t>(k, "a k value"));
  for (int df : table.dfs) nbbe::AppendI16(&out, Checked<int16_t>(df, "a df value"));
  for (const auto& row : table.values) {
    // Rows are stored without separators, so one short row would shift every value after it.
    if (row.size() != kCount) throw std::runtime_error("a table row has the wrong length");
    for (double v : row) nbbe::AppendI16(&out, Checked<int16_t>(v * table.scale, "a critical value"));
  }
  if (table.values.size() != dfCount) throw std::runtime_error("a table has the wrong number of rows");
  return out;
}

std::vector<uint8_t> ConstantTableBytes(int32_t scale, const std::vector<double>& byN) {
  std::vector<uint8_t> out;
  // After these two bytes entry n sits at byte 2 + 4n: the scale at 2, the unused entry 1 at 6,
  // the constant for n = 2 at 10.
  nbbe::AppendI16(&out, 0);
  nbbe::AppendI32(&out, scale);
  nbbe::AppendI32(&out, 0);
  for (size_t n = 2; n < byN.size(); ++n) nbbe::AppendI32(&out, Checked<int32_t>(byN[n] * scale, "a constant"));
  return out;
}

std::vector<uint8_t> PercentagePointBytes(const PercentagePointTable& table) {
  // The count is not stored, so the layout relies on exactly 23: the rows start at 16 + 4 * 23 =
  // 108.
  if (table.probabilities.size() != kPercentageProbabilityCount)
    throw std::runtime_error("a percentage-point table needs 23 probabilities");
  std::vector<uint8_t> out;
  nbbe::AppendI16(&out, Checked<int16_t>(table.firstN, "a first n"));
  nbbe::AppendI16(&out, 0);
  nbbe::AppendI16(&out, Checked<int16_t>(table.step, "a step"));
  nbbe::AppendI16(&out, Checked<int16_t>(double(table.values.size()), "a row count"));
  nbbe::AppendI32(&out, table.probabilityScale);
  nbbe::AppendI32(&out, table.valueScale);
  for (double p : table.probabilities)
    nbbe::AppendI32(&out, Checked<int32_t>(p * table.probabilityScale, "a probability"));
  for (const auto& row : table.values) {
    if (row.size() != kPercentageProbabilityCount) throw std::runtime_error("a percentage-point row has the wrong length");
    for (double v : row) nbbe::AppendI32(&out, Checked<int32_t>(v * table.valueScale, "a percentage point"));
  }
  return out;
}

std::string HexResource(const char* type, int id, const std::string& comment, const std::vector<uint8_t>& bytes) {
  std::ostringstream text;
  std::istringstream lines(comment);
  // A # comment ends at the newline, so each line needs its own mark.
  for (std::string line; std::getline(lines, line);) text << "# " << line << "\n";
  text << "resource '" << type << "' " << id << ", hex {\n";
  char pair[8];
  for (size_t i = 0; i < bytes.size(); i += 2) {
    if (i % kBytesPerLine == 0) text << " ";
    if (i + 1 < bytes.size()) std::snprintf(pair, sizeof pair, " %02X%02X", bytes[i], bytes[i + 1]);
    else std::snprintf(pair, sizeof pair, " %02X", bytes[i]);
    text << pair;
    // The second test ends a partial last line; for 20 bytes the breaks come at i = 14 and i = 18.
    if ((i + 2) % kBytesPerLine == 0 || i + 2 >= bytes.size()) text << "\n";
  }
  text << "}\n\n";
  return text.str();
}

}  // namespace nbtables
