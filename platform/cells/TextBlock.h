#pragma once
// Pieces of a column of cell texts: what a grid stores, what a paste brings and what an undo
// step keeps, shared between them rather than copied.

#include <QString>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// A 64-bit hash of a non-empty text at a row of a block: summed over a block's texts, and by
// the model over its blocks, it makes a fingerprint of a grid's cells that a change of a few
// of them updates by their difference alone.
std::uint64_t CellHash(int row, std::string_view utf8) noexcept;
// Spreads every bit of x over every bit of the result, one to one: for combining hashes.
std::uint64_t MixHash(std::uint64_t x) noexcept;

// Rows of one column kept as one piece. A typed edit copies one piece (about a kilobyte of
// numbers), and the index of a piece costs little beside its texts.
inline constexpr int kBlockRows = 64;

// The texts of kBlockRows consecutive cells of one column as UTF-8, in one allocation. Immutable
// once built, so any number of threads may read it; shared by counting references.
//
// After a 16-byte header (the count of references, the index format and the sum of the
// texts' hashes) comes one of three indexes, then the texts end to end:
// - grouped: the start of each group of 16 rows (16 bits each), then the end of each row
//   counted from its group's start (8 bits each): 1.125 bytes a cell, for groups of up to 255
//   bytes, which short numbers always are;
// - short: the end of each row (16 bits), for up to 64 KiB of texts;
// - long: the end of each row (64 bits).
class TextBlock {
public:
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    // row in [0, kBlockRows).
    std::string_view Text(int row) const noexcept;
    // What the block takes from the heap.
    std::size_t Memory() const noexcept;
    // Whether a and b (either may be null: every text empty) hold the same texts.
    static bool SameTexts(const TextBlock* a, const TextBlock* b) noexcept;
    // The sum of CellHash(row, text) over the block's non-empty texts, worked out once when
    // the block is built; of rows [0, rows) only, hashed afresh.
    std::uint64_t Sum() const noexcept { return sum_; }
    std::uint64_t SumOfRows(int rows) const noexcept;

private:
    friend class TextBlockRef;
    friend class TextBlockBuilder;
    enum Format : std::uint8_t { kGrouped, kShort, kLong };
    static constexpr int kGroupRows = 16;
    static constexpr int kGroups = kBlockRows / kGroupRows;

    explicit TextBlock(Format format) noexcept : format_(format) {}
    ~TextBlock() = default;

    static constexpr std::size_t indexBytes(Format format) noexcept {
        return format == kGrouped ? kGroups * sizeof(std::uint16_t) + kBlockRows
               : format == kShort ? kBlockRows * sizeof(std::uint16_t)
                                  : kBlockRows * sizeof(std::uint64_t);
    }
    template <class T> static T load(const unsigned char* at) noexcept {
        T value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    const unsigned char* index() const noexcept {
        return reinterpret_cast<const unsigned char*>(this) + sizeof(TextBlock);
    }
    const char* texts() const noexcept {
        return reinterpret_cast<const char*>(index() + indexBytes(format_));
    }
    std::size_t textBytes() const noexcept;
    void release() const noexcept;

    mutable std::atomic<std::uint32_t> refs_{1};
    Format format_;
    std::uint64_t sum_ = 0;
};

// A counted reference to a block; null stands for a block of empty texts.
class TextBlockRef {
public:
    TextBlockRef() noexcept = default;
    TextBlockRef(const TextBlockRef& other) noexcept : block_(other.block_) {
        if (block_) block_->refs_.fetch_add(1, std::memory_order_relaxed);
    }
    TextBlockRef(TextBlockRef&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    TextBlockRef& operator=(TextBlockRef other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~TextBlockRef() {
        if (block_) block_->release();
    }

    const TextBlock* get() const noexcept { return block_; }
    const TextBlock* operator->() const noexcept { return block_; }
    explicit operator bool() const noexcept { return block_ != nullptr; }
    std::string_view Text(int row) const noexcept {
        return block_ ? block_->Text(row) : std::string_view();
    }
    std::size_t Memory() const noexcept { return block_ ? block_->Memory() : 0; }
    std::uint64_t Sum() const noexcept { return block_ ? block_->Sum() : 0; }
    std::uint64_t SumOfRows(int rows) const noexcept {
        return block_ ? block_->SumOfRows(rows) : 0;
    }
    // The same block, not merely the same texts.
    friend bool operator==(const TextBlockRef& a, const TextBlockRef& b) noexcept {
        return a.block_ == b.block_;
    }

private:
    friend class TextBlockBuilder;
    explicit TextBlockRef(const TextBlock* adopted) noexcept : block_(adopted) {}
    const TextBlock* block_ = nullptr;
};

// Makes blocks row by row from the top; rows not appended are empty.
class TextBlockBuilder {
public:
    int Rows() const noexcept { return rows_; }
    void Append(std::string_view utf8);
    void Append(const QString& text);
    void AppendEmpty(int count) noexcept;
    // Rows [first, last) of block (null: empty ones).
    void AppendFrom(const TextBlock* block, int first, int last);
    // The block of the rows appended, or null when every text is empty; the builder then
    // starts a new block, keeping its buffer.
    TextBlockRef Build();

private:
    std::string bytes_;
    std::array<std::size_t, kBlockRows> ends_{};
    int rows_ = 0;
};

// The block with rows [first, last) taken from over and the others from base (either null).
TextBlockRef MergeBlocks(const TextBlockRef& base, const TextBlockRef& over, int first, int last);

// Inline: a solve reads every cell of the grids, several times.
inline std::string_view TextBlock::Text(int row) const noexcept {
    const unsigned char* at = index();
    std::size_t from = 0, to = 0;
    switch (format_) {
    case kGrouped: {
        const std::size_t start =
            load<std::uint16_t>(at + sizeof(std::uint16_t) * (row / kGroupRows));
        const unsigned char* ends = at + kGroups * sizeof(std::uint16_t);
        from = start + (row % kGroupRows ? ends[row - 1] : 0);
        to = start + ends[row];
        break;
    }
    case kShort:
        from = row ? load<std::uint16_t>(at + sizeof(std::uint16_t) * (row - 1)) : 0;
        to = load<std::uint16_t>(at + sizeof(std::uint16_t) * row);
        break;
    case kLong:
        from = row ? load<std::uint64_t>(at + sizeof(std::uint64_t) * (row - 1)) : 0;
        to = load<std::uint64_t>(at + sizeof(std::uint64_t) * row);
        break;
    }
    return {texts() + from, to - from};
}

} // namespace platform
