// The tables a run writes: each kind a list of columns (TableColumns.h),
// written as text or as CSV; a table's header, the row of a year written
// into a buffer, and the bounds of a table's size.  The run (TableRun.h)
// writes through a layout and knows nothing of its columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// The years of a table, First to Last, both included; First <= Last.
struct TYearRange {
    std::int32_t First;
    std::int32_t Last;

    std::int64_t Count() const
    {
        return std::int64_t { Last } - First + 1;
    }
};

// Years in one chunk of a run, computed together on one thread, where rows
// are cheapest, and the most of any table (TTableLayout::RowsPerChunk).
inline constexpr std::int32_t ChunkYears = 4096;

// The fewest and the most bytes a table can take.
struct TSizeBounds {
    std::uint64_t Least;
    std::uint64_t Most;
};

// The layout of one kind of table.  Rows are not all one width: the year's
// digits vary, a far year's Easter can fall in any month, and a compare row
// ends in its marks.
class TTableLayout {
public:
    virtual ~TTableLayout() = default;

    // The header, every line ended by CR LF.
    virtual std::string_view Header() const = 0;
    // The most bytes the row of any year takes, its CR LF included.
    virtual std::size_t RowMax() const = 0;
    // How many rows a thread of a run computes at a time, in the chunk
    // that begins at year First, by what its columns cost: fewer where rows
    // are dear, so that a short run goes on every core and a stop is seen
    // soon.  At most MostRowsPerChunk.
    virtual std::int32_t RowsPerChunk(std::int32_t First) const = 0;
    virtual std::int32_t MostRowsPerChunk() const = 0;
    // Writes the row of Year, ended by CR LF, at Out, which has room for
    // RowMax bytes (all of them the row's to use while it is written);
    // returns its length.  Computes the year's dates: safe to
    // call on any thread, for any year.
    virtual std::size_t Row(std::int32_t Year, char* Out) const = 0;
    // The size of the table of the years, header included: at the least
    // (what a run checks the room against before it writes) and at the most.
    virtual TSizeBounds Size(const TYearRange& Years) const = 0;
};

// The kinds of table.
enum class TTableKind {
    // The year and its astronomical Easter date: LUMAK3.REZ as the window
    // writes it.
    Easter,
    // The astronomical date beside the sky's, the Gregorian and the
    // Orthodox Easter, each row marked where they differ.
    Compare,
};

// How a table is written: as text for the eye (LUMAK3.REZ), or as CSV
// (RFC 4180) for other programs.
enum class TTableFormat { Text, Csv };

// The layout of a table kind in a format.  With EquinoxEveryYear the
// equinox is found for every year, also where no row depends on it: the
// same table, slower, for the tests and the benchmark, which compare the
// two.
std::unique_ptr<TTableLayout> NewTableLayout(
    TTableKind Kind, TTableFormat Format = TTableFormat::Text, bool EquinoxEveryYear = false);
