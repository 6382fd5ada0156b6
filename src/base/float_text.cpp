// mingw-w64: the system C runtime's strtod and strtof are not correctly rounded in every case;
// mingw's own replacements are, and the shortest texts depend on that.
#define __USE_MINGW_STRTOX 1

#include "base/float_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace kv {
namespace {

// Whether a decimal text reads back as `value`. A float or double is checked against the
// midpoints to its neighbours, computed exactly in the wider long double, so that only the
// long double reader has to be exact (a C runtime's double reader may not be).
template <class T>
bool reads_back(const std::string& text, T value) {
    long double read = std::strtold(text.c_str(), nullptr);
    if constexpr (sizeof(T) == sizeof(long double)) {
        return read == value;
    } else {
        long double below = (static_cast<long double>(value) + std::nextafter(value, T(0))) / 2;
        T up = std::nextafter(value, std::numeric_limits<T>::infinity());
        // Above the largest finite value the next step is as wide as the one below it.
        long double above = std::isinf(up) ? value + (static_cast<long double>(value) - std::nextafter(value, T(0))) / 2
                                           : (static_cast<long double>(value) + up) / 2;
        if (read != below && read != above) return read > below && read < above;
        // Rounded onto a midpoint: only the exact reader of the type itself can tell.
        if constexpr (sizeof(T) == sizeof(float)) return std::strtof(text.c_str(), nullptr) == value;
        return std::strtod(text.c_str(), nullptr) == value;
    }
}

// A number as its significant digits and the power of ten of the first one.
struct Decimal {
    std::string digits;
    int exponent = 0;
    std::string text() const { return digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(exponent); }
};

// The value correctly rounded to `count` significant digits.
Decimal rounded(long double value, int count) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*Le", count - 1, value);
    std::string text = buffer;
    size_t e = text.find('e');
    Decimal d;
    for (size_t i = 0; i < e; ++i)
        if (text[i] >= '0' && text[i] <= '9') d.digits += text[i];
    d.exponent = std::atoi(text.c_str() + e + 1);
    return d;
}

// The decimal one unit away in the last digit, upwards or downwards.
Decimal neighbour(Decimal d, bool up) {
    int i = int(d.digits.size()) - 1;
    if (up) {
        while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.digits.pop_back();
            ++d.exponent;
        } else {
            ++d.digits[i];
        }
    } else {
        while (i >= 0 && d.digits[i] == '0') d.digits[i--] = '9';
        if (i < 0) return {};  // below the smallest of this length: no use
        --d.digits[i];
        if (d.digits[0] == '0') {
            if (d.digits.size() == 1) return {};
            d.digits.erase(0, 1);
            d.digits += '9';
            --d.exponent;
        }
    }
    return d;
}

std::string scientific(const Decimal& d) {
    std::string text = d.digits.substr(0, 1);
    if (d.digits.size() > 1) text += "." + d.digits.substr(1);
    int e = d.exponent < 0 ? -d.exponent : d.exponent;
    return text + (d.exponent < 0 ? "e-" : "e+") + (e < 10 ? "0" : "") + std::to_string(e);
}

// A whole number too long for its shortest digits is written exactly, as std::to_chars does.
std::string plain(const Decimal& d, long double value) {
    int n = int(d.digits.size());
    if (d.exponent < 0) return "0." + std::string(size_t(-d.exponent - 1), '0') + d.digits;
    if (n < d.exponent + 1) {
        char buffer[5000];
        std::snprintf(buffer, sizeof buffer, "%.0Lf", value);
        return buffer;
    }
    if (n == d.exponent + 1) return d.digits;
    return d.digits.substr(0, size_t(d.exponent + 1)) + "." + d.digits.substr(size_t(d.exponent + 1));
}

// Shortest digits first: the correctly rounded decimal of each length, and where that misses
// the value's rounding interval the decimal on its other side (which can still hit it where
// the interval is lopsided, just above a power of two).
template <class T>
std::string shortest(T value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    std::string sign = value < 0 ? "-" : "";
    T magnitude = std::fabs(value);
    Decimal found;
    for (int count = 1; count <= 40 && found.digits.empty(); ++count) {
        Decimal near = rounded(magnitude, count);
        std::string near_text = near.text();
        if (reads_back(near_text, magnitude)) {
            found = near;
        } else {
            Decimal other = neighbour(near, std::strtold(near_text.c_str(), nullptr) < magnitude);
            if (!other.digits.empty() && reads_back(other.text(), magnitude)) found = other;
        }
    }
    std::string fixed = plain(found, magnitude), exponent = scientific(found);
    return sign + (fixed.size() <= exponent.size() ? fixed : exponent);
}

}  // namespace

std::string shortest_text(float value) { return shortest(value); }
std::string shortest_text(double value) { return shortest(value); }
std::string shortest_text(long double value) { return shortest(value); }

std::optional<double> parse_decimal_double(std::string_view text) {
    size_t i = 0, digits = 0;
    bool nonzero = false;
    auto run = [&] {
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) nonzero |= text[i] != '0';
    };
    if (i < text.size() && text[i] == '-') ++i;
    run();
    if (i < text.size() && text[i] == '.') {
        ++i;
        run();
    }
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        size_t before = digits;
        bool significant = nonzero;
        run();
        if (digits == before) return std::nullopt;
        nonzero = significant;
    }
    if (i != text.size()) return std::nullopt;
    double value = std::strtod(std::string(text).c_str(), nullptr);
    // Out of range either way is no number: too large, or so small that nothing is left.
    if (!std::isfinite(value) || (value == 0 && nonzero)) return std::nullopt;
    return value;
}

}  // namespace kv
