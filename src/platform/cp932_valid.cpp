// Code page 932 validity, the same on every system: it asks only cp932_decode.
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

}  // namespace kelbrin
