/*
** The result classes of the analysis of variance: the result keeps the
** record of every computed table, lends it to the display (9100) and
** stores it with the document; the calculation class holds only the
** compute method, which the result reaches by overriding 1057.
**
** Stored form of the record, after the skeleton's head (tag, double
** format, present byte): a u32 version, a 40-byte header (the floating
** format, whether a design context follows, the five table counts, 24 zero
** bytes), the design context without its data object, then every table
** field by field, each matrix as u32 rows, u32 columns and its doubles row
** by row. The reader checks each count against the bytes the stream still
** holds before it allocates, and frees everything read so far on failure.
*/
#include <cstring>

#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/anova/anova_classes.h"
#include "plugins/common/rep_access.h"

namespace anova {

using namespace nbplugin;

namespace {

// With the 4-byte floating format, the 2-byte context flag and the five 2-byte table counts, these
// 24 bytes complete the 40-byte header: 4 + 2 + 10 + 24.
constexpr SInt32 kHeaderZeroBytes = 24;
/* Smallest stored sizes of one element of each list, for the count checks. */
constexpr UInt64 kFactorBytes = 10, kWithinFactorBytes = 6, kTermBytes = 14;
// In stream order: dependent number, maximum and minimum, cell count, empty cells, array flag,
// dimension count, element count, element size. That makes 37 bytes, the whole stored form of a
// table without dimensions.
constexpr UInt64 kMinCellTableBytes = 2 + 16 + 4 + 4 + 1 + 2 + 4 + 4;
// A row count, the two zero counts of an empty matrix and a dependent number, 14 bytes. The row
// tags are checked separately once the row count is known.
constexpr UInt64 kMinTableBytes = 4 + 8 + 2;

/* ---- Writing ---- */

void WriteMatrix(BlockWriter& w, MatrixHandle m) {
  // A null matrix is stored as 0 by 0, so after reading it is an empty matrix rather than null.
  // CheckConsistent therefore accepts zero rows for the comparison matrices.
  if (m == nullptr) {
    w.U32(0);
    w.U32(0);
    return;
  }
  const UInt32 rows = MatHeaderOf(m)->rows, columns = MatHeaderOf(m)->columns;
  w.U32(rows);
  w.U32(columns);
  for (UInt32 i = 0; i < rows * columns; ++i) w.F64(reinterpret_cast<const double*>(*m + kMatrixHeaderSize)[i]);
}

// Serves the between terms and the within terms alike. One term takes 1 + 1 + 4 + 4 + 4 = 14
// bytes, which must stay equal to kTermBytes and in the order ReadTerms uses.
void WriteTerms(BlockWriter& w, Handle terms, SInt32 count) {
  w.I32(count);
  for (SInt32 t = 0; t < count; ++t) {
    const AnovaTerm term = Items<AnovaTerm>(terms)[t];
    w.U8(term.included);
    w.U8(term.reserved);
    w.I32(term.order);
    w.I32(term.cells);
    w.U32(term.mask);
  }
}

// ReadContext takes the fields back in exactly this order, with nothing in the stream to name
// them, so a field added here needs the same place there and a new kRecordVersion. A factor takes
// 4 + 2 + 4 bytes and a within factor 2 + 4, the sizes in kFactorBytes and kWithinFactorBytes.
void WriteContext(BlockWriter& w, DesignHandle h) {
  const AnovaDesignContext c = *Ctx(h);
  w.I32(c.kind);
  w.I32(c.factorCount);
  for (SInt32 f = 0; f < c.factorCount; ++f) {
    const AnovaFactor factor = Items<AnovaFactor>(c.factors)[f];
    w.I32(factor.flag);
    w.I16(factor.number);
    w.I32(factor.levels);
  }
  WriteTerms(w, c.terms, c.termCount);
  w.U8(c.dataRead);
  w.I32(c.dependentCount);
  w.I32(c.measureCount);
  w.I32(c.withinCount);
  for (SInt32 k = 0; k < c.withinCount; ++k) {
    const AnovaWithinFactor factor = Items<AnovaWithinFactor>(c.withinFactors)[k];
    w.I16(factor.number);
    w.I32(factor.levels);
  }
  WriteTerms(w, c.withinTerms, c.withinTermCount);
}

void WriteCellTable(BlockWriter& w, const AnovaCellTable& t) {
  w.I16(t.dependentNumber);
  w.F64(t.maximum);
  w.F64(t.minimum);
  w.I32(t.cellCount);
  w.I32(t.emptyCells);
  w.U8(t.hasArray);
  w.U16(t.cells.dimensionCount);
  w.I32(t.cells.elementCount);
  w.I32(t.cells.elementSize);
  // Without dimensions there are no extents, strides or cells to store; ReadCellTable stops at the
  // same point.
  if (t.cells.dimensionCount == 0) return;
  for (SInt32 d = 0; d < t.cells.dimensionCount; ++d) w.I32(Items<SInt32>(t.cells.extents)[d]);
  for (SInt32 d = 0; d < t.cells.dimensionCount; ++d) w.I32(Items<SInt32>(t.cells.strides)[d]);
  for (SInt32 e = 0; e < t.cells.elementCount; ++e) {
    CellStats s{};
    // The fields of a stored cell lie packed at offsets 0, 4, 12, 20 and 28, so the doubles do not
    // fall on multiples of 8 from the cell's start. They are copied out one by one because the
    // CellStats struct may be padded differently from the block.
    const Ptr p = *t.cells.storage + size_t(e) * kCellStatsBytes;
    std::memcpy(&s.n, p, 4);
    std::memcpy(&s.sum, p + 4, 8);
    std::memcpy(&s.sumSquares, p + 12, 8);
    std::memcpy(&s.deviationSum, p + 20, 8);
    std::memcpy(&s.shift, p + 28, 8);
    w.I32(s.n);
    w.F64(s.sum);
    w.F64(s.sumSquares);
    w.F64(s.deviationSum);
    w.F64(s.shift);
  }
}

// Three 4-byte numbers, the 12 bytes per row that the reader of the variance tables checks for.
void WriteTag(BlockWriter& w, const AnovaRowTag& tag) {
  w.I32(tag.kind);
  w.I32(tag.betweenTerm);
  w.I32(tag.withinTerm);
}

/* ---- Reading ---- */

/* Frees a record being read when the reader fails on the way. */
struct RecordGuard {
  // Null means there is nothing to free: either the allocation failed, or the finished record has
  // been handed to the caller.
  RecordHandle record;
  ~RecordGuard() {
    if (record == nullptr) return;
    // The contents go first, since they are reached through the record's handle, which
    // DisposeAnovaRecord leaves to be disposed here.
    DisposeAnovaRecord(record);
    DisposeHandle(record);
  }
};

Handle NewList(BlockReader& r, Size bytes) {
  // At least one byte is asked for, so an empty list still has a handle and null can only mean
  // that memory ran out. The block is cleared, so entries not yet read are zero.
  Handle h = NiceNewHandleClear(std::max<Size>(bytes, 1));
  if (h == nullptr) FailWithStatus(r.Context(), memFullErr);
  return h;
}

MatrixHandle ReadMatrix(BlockReader& r) {
  const UInt32 rows = r.U32(), columns = r.U32();
  // The product is formed in 64 bits: 65536 rows by 65536 columns would wrap to 0 in 32 bits and
  // pass as an empty matrix.
  r.NeedElements(SInt64(UInt64(rows) * UInt64(columns)), 8);
  MatrixHandle m = NewSizedMatrix(kMatExtended, kMatFull, rows, columns);
  if (m == nullptr) FailWithStatus(r.Context(), memFullErr);
  try {
    for (UInt32 i = 0; i < rows * columns; ++i) reinterpret_cast<double*>(*m + kMatrixHeaderSize)[i] = r.F64();
  } catch (const FailJump&) {
    // Nothing else knows this matrix until it is returned, so a read that fails halfway has to
    // free it here before passing the failure on.
    KillMatrix(&m);
    throw;
  }
  return m;
}

SInt32 ReadTerms(BlockReader& r, Handle* out) {
  const SInt32 count = r.I32();
  r.NeedElements(count, kTermBytes);
  // A cap of 65536 terms, on top of the check against the bytes left in the stream.
  r.Require(count <= (1 << 16));
  *out = NewList(r, Size(count) * Size(sizeof(AnovaTerm)));
  for (SInt32 t = 0; t < count; ++t) {
    AnovaTerm term{};
    term.included = r.U8();
    term.reserved = r.U8();
    term.order = r.I32();
    term.cells = r.I32();
    term.mask = r.U32();
    Items<AnovaTerm>(*out)[t] = term;
  }
  return count;
}

void ReadContext(BlockReader& r, RecordHandle record) {
  DesignHandle h = NiceNewHandleClear(sizeof(AnovaDesignContext));
  if (h == nullptr) FailWithStatus(r.Context(), memFullErr);
  // The context is attached to the record before its fields are read, so that the caller's guard
  // can reach it if a later read fails.
  Rec(record)->designContext = h;
  Ctx(h)->kind = r.I32();
  const SInt32 factors = r.I32();
  r.NeedElements(factors, kFactorBytes);
  r.Require(factors <= kMaxFactors);
  Handle list = NewList(r, Size(factors) * Size(sizeof(AnovaFactor)));
  // The list and its count are attached before the factors are read. The list was cleared, so a
  // failure in the loop leaves zeros in the rest, not stray values.
  Ctx(h)->factors = list;
  Ctx(h)->factorCount = factors;
  for (SInt32 f = 0; f < factors; ++f) {
    AnovaFactor factor{};
    factor.flag = r.I32();
    factor.number = r.I16();
    factor.levels = r.I32();
    Items<AnovaFactor>(list)[f] = factor;
  }
  Handle terms = nullptr;
  const SInt32 termCount = ReadTerms(r, &terms);
  Ctx(h)->terms = terms;
  Ctx(h)->termCount = termCount;
  Ctx(h)->dataRead = r.U8();
  Ctx(h)->dependentCount = r.I32();
  Ctx(h)->measureCount = r.I32();
  const SInt32 within = r.I32();
  r.NeedElements(within, kWithinFactorBytes);
  r.Require(within <= kMaxFactors);
  list = NewList(r, Size(within) * Size(sizeof(AnovaWithinFactor)));
  Ctx(h)->withinFactors = list;
  Ctx(h)->withinCount = within;
  for (SInt32 k = 0; k < within; ++k) {
    AnovaWithinFactor factor{};
    factor.number = r.I16();
    factor.levels = r.I32();
    Items<AnovaWithinFactor>(list)[k] = factor;
  }
  const SInt32 withinTerms = ReadTerms(r, &terms);
  Ctx(h)->withinTerms = terms;
  Ctx(h)->withinTermCount = withinTerms;
}

// Fills the table in place and frees nothing itself; ReadList disposes of a partly filled table
// when a read or a requirement fails.
void ReadCellTable(BlockReader& r, AnovaCellTable* t) {
  t->dependentNumber = r.I16();
  t->maximum = r.F64();
  t->minimum = r.F64();
  t->cellCount = r.I32();
  t->emptyCells = r.I32();
  t->hasArray = r.U8();
  t->cells.dimensionCount = r.U16();
  t->cells.elementCount = r.I32();
  t->cells.elementSize = r.I32();
  const SInt32 dims = t->cells.dimensionCount;
  if (dims == 0) {
    // The stored flag is overruled in both cases: 0 without dimensions, and 1 once all cells have
    // been read.
    t->hasArray = 0;
    return;
  }
  // The element size must be the packed cell size, because the cells are stored and addressed at
  // fixed offsets within it.
  r.Require(dims <= 32 && t->cells.elementSize == kCellStatsBytes && t->cells.elementCount > 0);
  // Extents and strides together are two 4-byte numbers per dimension.
  r.NeedElements(SInt64(dims) * 2, 4);
  t->cells.extents = NewList(r, Size(dims) * 4);
  t->cells.strides = NewList(r, Size(dims) * 4);
  SInt64 product = 1;
  for (SInt32 d = 0; d < dims; ++d) {
    const SInt32 extent = r.I32();
    r.Require(extent >= 2);
    product *= extent;
    // Tested at every step, not just at the end, so the product cannot overflow: it is at most a
    // 32-bit count before it is multiplied by another 32-bit extent, which fits in 64 bits.
    r.Require(product <= t->cells.elementCount);
    Items<SInt32>(t->cells.extents)[d] = extent;
  }
  // Extents 3 and 4 need exactly 12 elements; a larger element count passes the test inside the
  // loop and is caught here.
  r.Require(product == t->cells.elementCount);
  for (SInt32 d = 0; d < dims; ++d) Items<SInt32>(t->cells.strides)[d] = r.I32();
  /* Element addresses are computed from the strides: they must be the
     ones the extents give, so no index reaches outside the block. */
  SInt64 stride = kCellStatsBytes;
  // The last dimension varies fastest. For extents 3 and 4 the loop expects a stride of one cell
  // for the last dimension and of four cells for the first.
  for (SInt32 d = dims - 1; d >= 0; --d) {
    r.Require(Items<SInt32>(t->cells.strides)[d] == stride);
    stride *= Items<SInt32>(t->cells.extents)[d];
  }
  r.NeedElements(t->cells.elementCount, kCellStatsBytes);
  t->cells.storage = NewList(r, Size(t->cells.elementCount) * kCellStatsBytes);
  for (SInt32 e = 0; e < t->cells.elementCount; ++e) {
    CellStats s{};
    s.n = r.I32();
    s.sum = r.F64();
    s.sumSquares = r.F64();
    s.deviationSum = r.F64();
    s.shift = r.F64();
    // The same packed offsets as in WriteCellTable; the two must change together.
    const Ptr p = *t->cells.storage + size_t(e) * kCellStatsBytes;
    std::memcpy(p, &s.n, 4);
    std::memcpy(p + 4, &s.sum, 8);
    std::memcpy(p + 12, &s.sumSquares, 8);
    std::memcpy(p + 20, &s.deviationSum, 8);
    std::memcpy(p + 28, &s.shift, 8);
  }
  t->hasArray = 1;
}

AnovaRowTag ReadTag(BlockReader& r) {
  AnovaRowTag tag{};
  tag.kind = r.I32();
  tag.betweenTerm = r.I32();
  tag.withinTerm = r.I32();
  return tag;
}

// One name for the five disposal routines, so that ReadList can free a partly read table of
// whichever type it was instantiated for.
void DisposeOne(AnovaCellTable* t) { DisposeCellTable(t); }
void DisposeOne(AnovaCoefTable* t) { DisposeCoefTable(t); }
void DisposeOne(AnovaTable* t) { DisposeAnovaTable(t); }
void DisposeOne(MultivariateTestTable* t) { DisposeMultivariateTable(t); }
void DisposeOne(ComparisonTable* t) { DisposeComparisonTable(t); }

/* Reads `count` tables into a new list, counting each one in the record as
   soon as it is whole, so a failure frees exactly what was read. */
template <class T, class ReadOne>
void ReadList(BlockReader& r, RecordHandle record, UInt16 count, UInt64 minBytes, Handle AnovaResultRecord::*list,
              UInt16 AnovaResultRecord::*counter, ReadOne readOne) {
  r.NeedElements(count, minBytes);
  Handle h = NewList(r, Size(count) * Size(sizeof(T)));
  // The empty list belongs to the record from here on, while its counter is still zero.
  Rec(record)->*list = h;
  for (UInt16 i = 0; i < count; ++i) {
    // Starts zeroed, so handles that were not reached before a failure are null when DisposeOne
    // sees them.
    T table{};
    try {
      readOne(table);
    } catch (const FailJump&) {
      // This table is not in the list yet, so the record's guard would miss it. If the third of
      // five tables fails, it is freed here and the counter stands at 2 for the guard.
      DisposeOne(&table);
      throw;
    }
    Items<T>(Rec(record)->*list)[i] = table;
    // Raised only after the table is stored, so the counter never covers an entry that has not
    // been filled.
    Rec(record)->*counter = UInt16(i + 1);
  }
}

/* What the stored counts and strides do not say on their own, checked
   before the display reads the record: term masks name only factors that
   exist, every cell table has a dimension per nominal and within factor
   with room for each level and the margin, and each comparison's counts
   and matrices fit the levels of its factor. The display walks cells and
   levels by these numbers. */
void CheckConsistent(BlockReader& r, RecordHandle record) {
  const AnovaResultRecord& rec = *Rec(record);
  const DesignHandle c = rec.designContext;
  if (c == nullptr) {
    // Cell tables and comparisons can be checked only against the factors of a context, so without
    // one they are refused. The other tables may still be present.
    r.Require(rec.cellTableCount == 0 && rec.comparisonCount == 0);
    return;
  }
  const SInt32 factors = FactorCount(c), within = WithinCount(c);
  SInt32 nominal = 0;
  for (SInt32 f = 0; f < factors; ++f) {
    const SInt32 levels = Items<AnovaFactor>(Ctx(c)->factors)[f].levels;
    // A level count of -1 marks a factor that gets no dimension in the cell tables, so it is left
    // out of the nominal count; other factors need at least two levels.
    r.Require(levels == -1 || levels >= 2);
    nominal += levels == -1 ? 0 : 1;
  }
  for (SInt32 k = 0; k < within; ++k) r.Require(Items<AnovaWithinFactor>(Ctx(c)->withinFactors)[k].levels >= 2);
  // With three factors the masks 0 to 7 pass and 8 fails. The shift is done in 64 bits so that 32
  // factors would still give a defined limit.
  for (SInt32 t = 0; t < TermCount(c); ++t) r.Require(UInt64(TermMask(c, t)) < (UInt64(1) << factors));
  for (SInt32 u = 0; u < WithinTermCount(c); ++u)
    r.Require(UInt64(Items<AnovaTerm>(Ctx(c)->withinTerms)[u].mask) < (UInt64(1) << within));
  for (UInt16 i = 0; i < rec.cellTableCount; ++i) {
    const AnovaCellTable& t = Items<AnovaCellTable>(rec.cellTables)[i];
    if (t.cells.dimensionCount == 0) continue;
    // Two nominal factors and one within factor need three dimensions. A table without dimensions
    // was skipped above, as it has no cells to walk.
    r.Require(t.cells.dimensionCount == nominal + within);
    // Runs over the dimensions in the order the display indexes them: the nominal factors in
    // factor order, then the within factors.
    SInt32 d = 0;
    for (SInt32 f = 0; f < factors; ++f) {
      if (FactorIsContinuous(c, f)) continue;
      // Index 0 is the margin and the levels start at 1, so a factor with 3 levels has extent 4.
      r.Require(Items<SInt32>(t.cells.extents)[d++] == FactorLevels(c, f) + 1);
    }
    for (SInt32 k = 0; k < within; ++k) r.Require(Items<SInt32>(t.cells.extents)[d++] == WithinLevels(c, k) + 1);
  }
  for (UInt16 i = 0; i < rec.multivariateCount; ++i) {
    const MatrixHandle m = Items<MultivariateTestTable>(rec.multivariateTables)[i].values;
    r.Require(m == nullptr || (MatHeaderOf(m)->rows == 7 && MatHeaderOf(m)->columns == 5));
  }
  for (UInt16 i = 0; i < rec.coefTableCount; ++i) {
    const MatrixHandle m = Items<AnovaCoefTable>(rec.coefTables)[i].values;
    r.Require(m == nullptr || MatHeaderOf(m)->columns == 4);
  }
  for (UInt16 i = 0; i < rec.comparisonCount; ++i) {
    const ComparisonTable& t = Items<ComparisonTable>(rec.comparisonTables)[i];
    // Stays 0 when the term names no factor, which the test k >= 2 below then refuses. It is 64
    // bits wide so that k * (k - 1) cannot overflow.
    SInt64 k = 0;
    if (t.kind == kRowWithinTerm) {
      // The term number comes from the stream and must be in range before it is used to look up a
      // mask; the other branch does the same for between terms.
      r.Require(t.withinTerm >= 0 && t.withinTerm < WithinTermCount(c));
      for (SInt32 w = 0; w < within; ++w)
        if (WithinTermContains(c, t.withinTerm, w)) k = WithinLevels(c, w);
    } else {
      r.Require(t.term >= 0 && t.term < TermCount(c));
      for (SInt32 f = 0; f < factors; ++f)
        if (TermContainsFactor(c, t.term, f)) k = FactorLevels(c, f);
    }
    // Four levels give 3 comparisons with a control and 4 * 3 / 2 = 6 pairs.
    r.Require(k >= 2 && t.dunnettCount == k - 1 && t.pairCount == k * (k - 1) / 2);
    // Zero rows are accepted whatever the status fields say; otherwise the matrix needs one row
    // per comparison, since the rows are reached by these counts.
    r.Require(t.dunnett == nullptr || MatHeaderOf(t.dunnett)->rows == 0 ||
              (MatHeaderOf(t.dunnett)->rows == UInt32(t.dunnettCount) && MatHeaderOf(t.dunnett)->columns == 4));
    r.Require(t.pairs == nullptr || MatHeaderOf(t.pairs)->rows == 0 ||
              (MatHeaderOf(t.pairs)->rows == UInt32(t.pairCount) && MatHeaderOf(t.pairs)->columns == kPairColumns));
  }
}

}  // namespace

// Frees what the record owns but not the record's own handle, which RecordGuard, for one, disposes
// of in a separate step.
void FreeAnovaRecord(Handle record) { DisposeAnovaRecord(record); }

void FlattenAnovaRecord(BlockWriter& w, Handle record) {
  // A shallow copy: the handles in it still belong to the record, so nothing is freed here.
  const AnovaResultRecord r = *Rec(record);
  w.U32(kRecordVersion);
  w.I32(kExtFormatDouble);
  w.I16(r.designContext != nullptr ? 1 : 0);
  w.U16(r.cellTableCount);
  w.U16(r.coefTableCount);
  w.U16(r.anovaTableCount);
  w.U16(r.multivariateCount);
  w.U16(r.comparisonCount);
  const UInt8 zeros[kHeaderZeroBytes] = {};
  w.Bytes(zeros, kHeaderZeroBytes);
  // The flag in the header tells the reader whether this block follows; without it the cell tables
  // come next.
  if (r.designContext != nullptr) WriteContext(w, r.designContext);
  for (UInt16 i = 0; i < r.cellTableCount; ++i) WriteCellTable(w, Items<AnovaCellTable>(r.cellTables)[i]);
  for (UInt16 i = 0; i < r.coefTableCount; ++i) {
    const AnovaCoefTable t = Items<AnovaCoefTable>(r.coefTables)[i];
    w.I32(t.rowCount);
    WriteMatrix(w, t.values);
    w.I16(t.dependentNumber);
    // The number of tags is not stored separately. The row count serves for both, so the reader
    // insists that it equals the rows of the matrix.
    for (SInt32 k = 0; k < t.rowCount; ++k) {
      w.I32(Items<AnovaCoefTag>(t.tags)[k].term);
      w.I32(Items<AnovaCoefTag>(t.tags)[k].cell);
    }
  }
  for (UInt16 i = 0; i < r.anovaTableCount; ++i) {
    const AnovaTable t = Items<AnovaTable>(r.anovaTables)[i];
    w.I32(t.rowCount);
    WriteMatrix(w, t.values);
    w.I16(t.dependentNumber);
    for (SInt32 k = 0; k < t.rowCount; ++k) WriteTag(w, Items<AnovaRowTag>(t.tags)[k]);
  }
  for (UInt16 i = 0; i < r.multivariateCount; ++i) {
    const MultivariateTestTable t = Items<MultivariateTestTable>(r.multivariateTables)[i];
    WriteTag(w, t.tag);
    WriteMatrix(w, t.values);
  }
  for (UInt16 i = 0; i < r.comparisonCount; ++i) {
    const ComparisonTable t = Items<ComparisonTable>(r.comparisonTables)[i];
    w.I32(t.kind);
    w.I32(t.term);
    w.I32(t.withinTerm);
    w.I16(t.dependentNumber);
    w.I32(t.dunnettStatus);
    w.I32(t.dunnettCount);
    WriteMatrix(w, t.dunnett);
    w.I32(t.tukeyStatus);
    w.I32(t.gamesHowellStatus);
    w.I32(t.newmanKeulsStatus);
    w.I32(t.pairCount);
    WriteMatrix(w, t.pairs);
  }
}

// Reads in the order FlattenAnovaRecord writes, then runs the cross-checks, and returns a record
// that the caller owns. Failures leave through the reader's context, so a returned record is
// complete.
Handle UnflattenAnovaRecord(BlockReader& r, ExtFormat) {
  const UInt32 version = r.U32();
  // Both version tests end in the same status, so just kRecordVersion gets past them.
  if (version < kRecordOldestVersion || version > kRecordVersion) FailWithStatus(r.Context(), kAnalysisBadVersion);
  /* Older records are computed again rather than read. */
  if (version != kRecordVersion) FailWithStatus(r.Context(), kAnalysisBadVersion);
  // The floating format is read to step over it; the matrices are read as doubles regardless.
  r.I32();
  const SInt16 hasContext = r.I16();
  const UInt16 cells = r.U16(), coefs = r.U16(), anovas = r.U16(), mvs = r.U16(), comparisons = r.U16();
  UInt8 zeros[kHeaderZeroBytes];
  r.Bytes(zeros, kHeaderZeroBytes);
  // Made before the first table is read, so that a failure from here on frees the record with what
  // is attached to it.
  RecordGuard guard{NiceNewHandleClear(sizeof(AnovaResultRecord))};
  if (guard.record == nullptr) FailWithStatus(r.Context(), memFullErr);
  const RecordHandle record = guard.record;
  if (hasContext) ReadContext(r, record);
  ReadList<AnovaCellTable>(r, record, cells, kMinCellTableBytes, &AnovaResultRecord::cellTables,
                           &AnovaResultRecord::cellTableCount, [&](AnovaCellTable& t) { ReadCellTable(r, &t); });
  ReadList<AnovaCoefTable>(r, record, coefs, kMinTableBytes, &AnovaResultRecord::coefTables,
                           &AnovaResultRecord::coefTableCount, [&](AnovaCoefTable& t) {
                             t.rowCount = r.I32();
                             t.values = ReadMatrix(r);
                             t.dependentNumber = r.I16();
                             r.Require(t.rowCount >= 0 && UInt32(t.rowCount) == MatHeaderOf(t.values)->rows);
                             // A coefficient tag is two 4-byte numbers, term and cell.
                             r.NeedElements(t.rowCount, 8);
                             t.tags = NewList(r, Size(t.rowCount) * Size(sizeof(AnovaCoefTag)));
                             for (SInt32 k = 0; k < t.rowCount; ++k) {
                               const SInt32 term = r.I32();
                               Items<AnovaCoefTag>(t.tags)[k] = AnovaCoefTag{term, r.I32()};
                             }
                           });
  ReadList<AnovaTable>(r, record, anovas, kMinTableBytes, &AnovaResultRecord::anovaTables,
                       &AnovaResultRecord::anovaTableCount, [&](AnovaTable& t) {
                         t.rowCount = r.I32();
                         t.values = ReadMatrix(r);
                         t.dependentNumber = r.I16();
                         r.Require(t.rowCount >= 0 && UInt32(t.rowCount) == MatHeaderOf(t.values)->rows &&
                                   MatHeaderOf(t.values)->columns == kAnovaColumns);
                         r.NeedElements(t.rowCount, 12);
                         t.tags = NewList(r, Size(t.rowCount) * Size(sizeof(AnovaRowTag)));
                         for (SInt32 k = 0; k < t.rowCount; ++k) Items<AnovaRowTag>(t.tags)[k] = ReadTag(r);
                       });
  // The smallest entry is a 12-byte tag and the 8 bytes of an empty matrix's counts.
  ReadList<MultivariateTestTable>(r, record, mvs, 12 + 8, &AnovaResultRecord::multivariateTables,
                                  &AnovaResultRecord::multivariateCount, [&](MultivariateTestTable& t) {
                                    t.tag = ReadTag(r);
                                    t.values = ReadMatrix(r);
                                  });
  // Nine 4-byte numbers, one 2-byte dependent number and two empty matrices of 8 bytes, 54 bytes
  // in all.
  ReadList<ComparisonTable>(r, record, comparisons, 4 * 9 + 2 + 16, &AnovaResultRecord::comparisonTables,
                            &AnovaResultRecord::comparisonCount, [&](ComparisonTable& t) {
                              t.kind = r.I32();
                              t.term = r.I32();
                              t.withinTerm = r.I32();
                              t.dependentNumber = r.I16();
                              t.dunnettStatus = r.I32();
                              t.dunnettCount = r.I32();
                              t.dunnett = ReadMatrix(r);
                              t.tukeyStatus = r.I32();
                              t.gamesHowellStatus = r.I32();
                              t.newmanKeulsStatus = r.I32();
                              t.pairCount = r.I32();
                              t.pairs = ReadMatrix(r);
                            });
  CheckConsistent(r, record);
  // Released only after CheckConsistent has passed, so an inconsistent record is still freed by
  // the guard.
  guard.record = nullptr;
  return record;
}

void ComputeAnovaResult(ComputeContext& c) {
  const AnalysisRep* rep = RepOf(c.rep);
  // The settings are copied out of the parameters on the next line, so a missing handle has to end
  // the computation first.
  if (rep->parameters == nullptr) FailComputation(c, kStatusOther);
  const AnovaSettings settings = *SettingsOf(rep->parameters);
  const SInt16 status = ComputeAnova(rep->usage, rep->accessMethod, settings, c.results);
  if (status != 0) FailComputation(c, status);
  // Reached only when the status is 0, so a failed computation sets no note.
  SetAnalysisNote(kNameList, 1);
}

OMStatus DispatchAnovaResult(const AnalysisClassDesc& desc, OMMessage* m) {
  switch (m->code) {
    // The calculation class is looked up by its class code and given the same message.
    case kResultCompute: return OMOverride(m, OMLookupClassName(kResultCalcCode));
    case kAnovaRecordMessage: {
      auto& reply = OMArgs<AnovaRecordMessage>(m);
      // The reply carries the result's own handle, not a copy, so the receiver must not free it.
      // It is null when the object has no data or the current result cannot be set up; the answer
      // is still kOMDone, so callers have to test the record itself.
      reply.record = m->data != nullptr && SetUpCurrentResult(m->data, nullptr)
                         ? reinterpret_cast<AnalysisResultData*>(*m->data)->results
                         : nullptr;
      return kOMDone;
    }
    // Answered here so that the notice does not reach DispatchResult.
    case kOMClassNotice: return kAnalysisNotAnswered;
    default: return DispatchResult(desc, m);
  }
}

}  // namespace anova
