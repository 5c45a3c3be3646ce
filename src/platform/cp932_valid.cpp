// Code page 932 validity, of a whole text or piece by piece, the same on every system: it asks
// only cp932_decode.
#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/codepage.h"

namespace kelbrin {
namespace {

// Whether cp932_decode takes one byte, or a byte with the byte after it: every byte learnt at
// first use, a pair on first sight and kept. A journal holds few distinct characters, so the
// converter is asked some hundred times instead of once a character. Code page 932 characters are
// one or two bytes long, and a byte is either a character alone or the lead byte of a pair.
enum class Unit : uint8_t { unknown, valid, invalid };
Unit pair_units[256 * 256];

Unit decoded_unit(const unsigned char* bytes, size_t length) {
    std::string_view text(reinterpret_cast<const char*>(bytes), length);
    return cp932_decode(text) ? Unit::valid : Unit::invalid;
}

const std::array<Unit, 256>& single_units() {
    static const std::array<Unit, 256> units = [] {
        std::array<Unit, 256> all{};
        for (unsigned b = 0; b < 256; ++b) {
            auto byte = static_cast<unsigned char>(b);
            all[b] = decoded_unit(&byte, 1);
        }
        return all;
    }();
    return units;
}

// A byte that is never part of a double-byte character.
bool is_single_byte(char c) {
    return static_cast<unsigned char>(c) < 0x40;
}

}  // namespace

bool cp932_valid(std::string_view bytes) {
    const std::array<Unit, 256>& singles = single_units();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        if (singles[*p] == Unit::valid) {
            ++p;
            continue;
        }
        if (end - p < 2) return false;
        Unit& pair = pair_units[p[0] << 8 | p[1]];
        if (pair == Unit::unknown) pair = decoded_unit(p, 2);
        if (pair != Unit::valid) return false;
        p += 2;
    }
    return true;
}

void Cp932Checker::add(std::string_view piece) {
    if (!valid_ || piece.empty()) return;
    // A byte below 0x40 is a character of its own (no second byte is that low): the bytes are
    // checked up to the last such byte, and the rest waits for the next piece.
    auto last = std::find_if(piece.rbegin(), piece.rend(), is_single_byte);
    size_t cut = static_cast<size_t>(piece.rend() - last);
    if (cut == 0) {
        carry_ += piece;
        if (carry_.size() > (1u << 20)) check_long_carry();
        return;
    }
    size_t first = static_cast<size_t>(std::find_if(piece.begin(), piece.end(), is_single_byte) -
                                       piece.begin()) +
                   1;
    carry_ += piece.substr(0, first);
    valid_ = cp932_valid(carry_) && cp932_valid(piece.substr(first, cut - first));
    carry_.assign(piece.substr(cut));
}

void Cp932Checker::check_long_carry() {
    // Without a single-byte character to cut after, the characters are followed from the
    // carry's start, which is a character's start; at most a lead byte stays.
    size_t end = 0;
    while (end < carry_.size())
        end += is_cp932_lead_byte(static_cast<unsigned char>(carry_[end])) ? 2 : 1;
    size_t whole = end > carry_.size() ? carry_.size() - 1 : carry_.size();
    valid_ = cp932_valid(std::string_view(carry_).substr(0, whole));
    carry_.erase(0, whole);
}

bool Cp932Checker::valid() const {
    return valid_ && cp932_valid(carry_);
}

}  // namespace kelbrin
