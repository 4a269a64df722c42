#include "cells/TextBlock.h"

#include <QByteArray>

#include <array>
#include <cassert>
#include <cstring>
#include <new>

namespace platform {
namespace {

template <class T> void store(unsigned char* at, T value) noexcept {
    std::memcpy(at, &value, sizeof value);
}

} // namespace

// The finaliser of MurmurHash3.
std::uint64_t MixHash(std::uint64_t x) noexcept {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

std::uint64_t CellHash(int row, std::string_view utf8) noexcept {
    // The row and the length go in apart from the bytes, so "1" and "1\0" or the same text
    // a row further hash apart; the key depends on no byte, so it is worked out beside them.
    const auto keyOf = [](std::uint64_t row, std::uint64_t size) {
        return MixHash((row << 40) ^ size);
    };
    const char* at = utf8.data();
    std::size_t left = utf8.size();
    // A short number, the usual text, in one word, with its key from a table: a paste of
    // millions of cells hashes each of them as its block is built.
    if (left <= 8 && row >= 0 && row < kBlockRows) {
        static const auto keys = [keyOf] {
            std::array<std::uint64_t, kBlockRows * 9> table{};
            for (std::size_t r = 0; r < kBlockRows; ++r)
                for (std::size_t size = 0; size <= 8; ++size)
                    table[r * 9 + size] = keyOf(r, size);
            return table;
        }();
        std::uint64_t word = 0;
        if (left) std::memcpy(&word, at, left);
        return MixHash(word * 0x9e3779b97f4a7c15ULL +
                       keys[static_cast<std::size_t>(row) * 9 + left]);
    }
    const std::uint64_t key = keyOf(static_cast<std::uint64_t>(row), utf8.size());
    std::uint64_t h = key;
    for (; left >= 8; left -= 8, at += 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        h = MixHash(h ^ word) * 0x9e3779b97f4a7c15ULL;
    }
    if (left) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, left);
        h = MixHash(h ^ word) * 0x9e3779b97f4a7c15ULL;
    }
    return MixHash(h);
}

std::uint64_t TextBlock::SumOfRows(int rows) const noexcept {
    if (rows >= kBlockRows) return sum_;
    std::uint64_t sum = 0;
    for (int r = 0; r < rows; ++r) {
        const std::string_view text = Text(r);
        if (!text.empty()) sum += CellHash(r, text);
    }
    return sum;
}

std::size_t TextBlock::textBytes() const noexcept {
    const std::string_view last = Text(kBlockRows - 1);
    return static_cast<std::size_t>(last.data() + last.size() - texts());
}

std::size_t TextBlock::Memory() const noexcept {
    return sizeof(TextBlock) + indexBytes(format_) + textBytes();
}

bool TextBlock::SameTexts(const TextBlock* a, const TextBlock* b) noexcept {
    if (a == b) return true;
    // A built block always holds a text: null and a block differ.
    if (!a || !b || a->textBytes() != b->textBytes()) return false;
    for (int r = 0; r < kBlockRows; ++r)
        if (a->Text(r) != b->Text(r)) return false;
    return true;
}

void TextBlock::release() const noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    this->~TextBlock();
    ::operator delete(const_cast<TextBlock*>(this));
}

void TextBlockBuilder::Append(std::string_view utf8) {
    assert(rows_ < kBlockRows);
    bytes_.append(utf8);
    ends_[static_cast<std::size_t>(rows_++)] = bytes_.size();
}

void TextBlockBuilder::Append(const QString& text) {
    assert(rows_ < kBlockRows);
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    bool ascii = true;
    for (qsizetype i = 0; i < n && ascii; ++i)
        ascii = p[i].unicode() < 0x80;
    if (ascii) {
        // Numbers are ASCII but for a rare minus sign: no temporary for them.
        const std::size_t at = bytes_.size();
        bytes_.resize(at + static_cast<std::size_t>(n));
        for (qsizetype i = 0; i < n; ++i)
            bytes_[at + static_cast<std::size_t>(i)] = static_cast<char>(p[i].unicode());
    } else {
        const QByteArray utf8 = text.toUtf8();
        bytes_.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }
    ends_[static_cast<std::size_t>(rows_++)] = bytes_.size();
}

void TextBlockBuilder::AppendEmpty(int count) noexcept {
    assert(count >= 0 && rows_ + count <= kBlockRows);
    for (; count > 0; --count)
        ends_[static_cast<std::size_t>(rows_++)] = bytes_.size();
}

void TextBlockBuilder::AppendFrom(const TextBlock* block, int first, int last) {
    if (!block) {
        AppendEmpty(last - first);
        return;
    }
    for (int r = first; r < last; ++r)
        Append(block->Text(r));
}

TextBlockRef TextBlockBuilder::Build() {
    AppendEmpty(kBlockRows - rows_);
    const std::size_t total = bytes_.size();
    if (total == 0) {
        rows_ = 0;
        return {};
    }

    TextBlock::Format format = TextBlock::kLong;
    if (total <= UINT16_MAX) {
        format = TextBlock::kGrouped;
        for (int g = 0; g < TextBlock::kGroups && format == TextBlock::kGrouped; ++g) {
            const std::size_t start = g ? ends_[g * TextBlock::kGroupRows - 1] : 0;
            if (ends_[(g + 1) * TextBlock::kGroupRows - 1] - start > UINT8_MAX)
                format = TextBlock::kShort;
        }
    }
    const std::size_t indexBytes = TextBlock::indexBytes(format);
    void* memory = ::operator new(sizeof(TextBlock) + indexBytes + total);
    // Nothing below throws: the builder keeps its texts until the block is whole.
    auto* block = new (memory) TextBlock(format);
    auto* at = static_cast<unsigned char*>(memory) + sizeof(TextBlock);
    switch (format) {
    case TextBlock::kGrouped:
        for (int g = 0; g < TextBlock::kGroups; ++g) {
            const std::size_t start = g ? ends_[g * TextBlock::kGroupRows - 1] : 0;
            store(at + sizeof(std::uint16_t) * g, static_cast<std::uint16_t>(start));
            for (int r = g * TextBlock::kGroupRows; r < (g + 1) * TextBlock::kGroupRows; ++r)
                at[TextBlock::kGroups * sizeof(std::uint16_t) + r] =
                    static_cast<unsigned char>(ends_[r] - start);
        }
        break;
    case TextBlock::kShort:
        for (int r = 0; r < kBlockRows; ++r)
            store(at + sizeof(std::uint16_t) * r, static_cast<std::uint16_t>(ends_[r]));
        break;
    case TextBlock::kLong:
        for (int r = 0; r < kBlockRows; ++r)
            store(at + sizeof(std::uint64_t) * r, static_cast<std::uint64_t>(ends_[r]));
        break;
    }
    std::memcpy(at + indexBytes, bytes_.data(), total);
    for (int r = 0; r < kBlockRows; ++r) {
        const std::size_t from = r ? ends_[r - 1] : 0;
        if (ends_[r] > from)
            block->sum_ += CellHash(r, std::string_view(bytes_.data() + from, ends_[r] - from));
    }
    bytes_.clear();
    rows_ = 0;
    return TextBlockRef(block);
}

TextBlockRef MergeBlocks(const TextBlockRef& base, const TextBlockRef& over, int first, int last) {
    if (first <= 0 && last >= kBlockRows) return over;
    if (first >= last) return base;
    if (!base && !over) return {};
    TextBlockBuilder builder;
    builder.AppendFrom(base.get(), 0, first);
    builder.AppendFrom(over.get(), first, last);
    builder.AppendFrom(base.get(), last, kBlockRows);
    return builder.Build();
}

} // namespace platform
