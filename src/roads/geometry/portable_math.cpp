#include "roads/geometry/portable_math.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

// Reduction of the angle to [-pi/4, pi/4] (Cody and Waite's split constant for
// ordinary angles, Payne and Hanek's digits of 2/pi for huge ones), then
// Taylor's series of sine and cosine on that range and of arcsine on
// [-1/2, 1/2], each evaluated by Horner's rule from its highest term. The
// leading terms are carried with their rounding errors (Knuth's two-sum,
// Dekker's product) so that the one rounding of the final sum dominates the
// error.
namespace tarvane::portable {

namespace {

// A value carried as the unevaluated sum hi + lo.
struct double_double {
    double hi = 0.0;
    double lo = 0.0;
};

// The rounded sum and its rounding error, exactly, for any two doubles.
double_double two_sum(double a, double b) {
    const double sum = a + b;
    const double b_part = sum - a;
    const double a_part = sum - b_part;
    return {sum, (a - a_part) + (b - b_part)};
}

// `a` as two halves of at most 26 significant bits, whose products are exact.
double_double split(double a) {
    const double scaled = 134217729.0 * a; // 2^27 + 1
    const double hi = scaled - (scaled - a);
    return {hi, a - hi};
}

// The rounded product and its rounding error, exactly (no fused multiply-add,
// which the build does not use).
double_double two_product(double a, double b) {
    const double product = a * b;
    const double_double x = split(a);
    const double_double y = split(b);
    const double error = ((x.hi * y.hi - product) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
    return {product, error};
}

double_double add(double_double a, double b) {
    const double_double sum = two_sum(a.hi, b);
    return two_sum(sum.hi, sum.lo + a.lo);
}

double_double negated(double_double a) {
    return {-a.hi, -a.lo};
}

// c[0] + c[1] z + c[2] z^2 + ..., from the highest term down.
template <std::size_t size>
double horner(const std::array<double, size>& c, double z) {
    double sum = c[size - 1];
    for (std::size_t i = size - 1; i-- > 0;) {
        sum = sum * z + c[i];
    }
    return sum;
}

// 1/n! rounded once: n! itself is exact in a double up to 18!.
constexpr double inverse_factorial(int n) {
    double factorial = 1.0;
    for (int i = 2; i <= n; ++i) {
        factorial *= i;
    }
    return 1.0 / factorial;
}

// sin r = r + r^3 (-1/3! + r^2/5! - ... + r^14/17!). The terms left out are
// below 2^-62 of sin r for |r| <= pi/4.
constexpr std::array<double, 8> sine_tail = [] {
    std::array<double, 8> c{};
    for (int i = 0; i < 8; ++i) {
        c[i] = (i % 2 == 0 ? -1.0 : 1.0) * inverse_factorial(2 * i + 3);
    }
    return c;
}();

// cos r = 1 - r^2/2 + r^4 (1/4! - r^2/6! + ... - r^14/18!). The terms left
// out are below 2^-67 of cos r for |r| <= pi/4.
constexpr std::array<double, 8> cosine_tail = [] {
    std::array<double, 8> c{};
    for (int i = 0; i < 8; ++i) {
        c[i] = (i % 2 == 0 ? 1.0 : -1.0) * inverse_factorial(2 * i + 4);
    }
    return c;
}();

// asin x = x + x^3 (c1 + c2 x^2 + ... + c26 x^50), cn = C(2n, n) / (4^n (2n + 1)),
// each rounded once (C(2n, n) is exact in a double up to n = 26). The terms
// left out are below 2^-62 of asin x for x^2 <= 1/4.
constexpr std::array<double, 26> arcsine_tail = [] {
    std::array<double, 26> c{};
    std::uint64_t binomial = 1; // C(2n, n)
    double quarter_power = 1.0; // 4^-n, exact
    for (std::uint64_t n = 1; n <= c.size(); ++n) {
        binomial = binomial * (2 * n) * (2 * n - 1) / (n * n);
        quarter_power *= 0.25;
        c[n - 1] = static_cast<double>(binomial) / static_cast<double>(2 * n + 1) * quarter_power;
    }
    return c;
}();

// pi, pi/2 and pi/4 as the nearest doubles, with the rest of pi and pi/2.
constexpr double pi_hi = 0x1.921fb54442d18p+1;
constexpr double pi_lo = 0x1.1a62633145c07p-53;
constexpr double pi_over_2_hi = 0x1.921fb54442d18p+0;
constexpr double pi_over_2_lo = 0x1.1a62633145c07p-54;
constexpr double pi_over_4 = 0x1.921fb54442d18p-1;
constexpr double two_over_pi = 0x1.45f306dc9c883p-1;

// pi/2 as four parts: the first three of at most 33 significant bits, whose
// products with a whole number of quarter turns below 2^20 are exact;
// together within 2^-159 of pi/2.
constexpr double pi_over_2_part1 = 0x1.921fb544p+0;
constexpr double pi_over_2_part2 = 0x1.0b4611a6p-34;
constexpr double pi_over_2_part3 = 0x1.3198a2ep-69;
constexpr double pi_over_2_part4 = 0x1.b839a252049c1p-104;

// Beyond this the quarter turns no longer fit the split parts above.
constexpr double split_reduction_limit = 0x1p20;

// The binary digits of 2/pi, 32 to a word, from 2^-1 down to 2^-1280: enough
// for the exact reduction of the largest double.
constexpr std::array<std::uint32_t, 40> two_over_pi_digits = {
    0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041, 0xfe5163ab, 0xdebbc561,
    0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c, 0xfe1deb1c, 0xb129a73e, 0xe88235f5, 0x2ebb4484,
    0xe99c7026, 0xb45f7e41, 0x3991d639, 0x835339f4, 0x9c845f8b, 0xbdf9283b, 0x1ff897ff, 0xde05980f,
    0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7, 0x4f463f66, 0x9e5fea2d, 0x7527bac7, 0xebe5f17b,
    0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1, 0x1f8d5d08, 0x56033046, 0xfc7b6bab, 0xf0cfbc20, 0x9af4361d};

// An angle as `quarter_turns` * pi/2 + `rest`, modulo a full turn, with
// |rest| at most about pi/4.
struct reduced_angle {
    std::uint32_t quarter_turns = 0; // 0 to 3
    double_double rest;
};

reduced_angle reduce_by_split_constant(double x) {
    // The nearest whole number of quarter turns; one off where x * 2/pi lies
    // a rounding from a half, which leaves |rest| a little over pi/4.
    const double turns = std::nearbyint(x * two_over_pi);
    // Exact too: turns * part1 is, and it lies within a factor of two of x.
    double_double rest{x - turns * pi_over_2_part1, 0.0};
    rest = add(rest, -(turns * pi_over_2_part2));
    rest = add(rest, -(turns * pi_over_2_part3));
    rest = add(rest, -(turns * pi_over_2_part4));
    return {static_cast<std::uint32_t>(static_cast<std::int64_t>(turns) & 3), rest};
}

// `count` bits of the little-endian words, from bit `lowest` up.
template <std::size_t size>
std::uint64_t bits(const std::array<std::uint32_t, size>& words, int lowest, int count) {
    std::uint64_t field = 0;
    for (int bit = lowest + count - 1; bit >= lowest; --bit) {
        field = (field << 1) | ((words[bit / 32] >> (bit % 32)) & 1u);
    }
    return field;
}

// For positive x of 2^20 and more: x * 2/pi in fixed point, modulo 4.
reduced_angle reduce_by_digits(double x) {
    int exponent = 0;
    const double fraction = std::frexp(x, &exponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int scale = exponent - 53; // x = mantissa * 2^scale, scale > -33

    // Digit k of 2/pi (weight 2^-k) adds mantissa * 2^(scale - k) to x * 2/pi,
    // whole turns for k <= scale - 2: seven words from the one holding digit
    // scale - 1 give the quarter turns and 191 bits or more of their fraction.
    constexpr int window = 7;
    const int first_word = std::max(0, scale - 2) / 32;
    // The window's bits times the mantissa; its lowest `point` bits are the
    // fraction of a quarter turn.
    std::array<std::uint32_t, window + 2> product{};
    const std::uint32_t mantissa_words[2] = {static_cast<std::uint32_t>(mantissa),
                                             static_cast<std::uint32_t>(mantissa >> 32)};
    for (int m = 0; m < 2; ++m) {
        std::uint64_t carry = 0;
        for (int d = 0; d < window; ++d) {
            const std::uint64_t digits = two_over_pi_digits[first_word + window - 1 - d];
            const std::uint64_t sum = mantissa_words[m] * digits + product[m + d] + carry;
            product[m + d] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
        product[m + window] = static_cast<std::uint32_t>(carry);
    }
    const int point = 32 * first_word + 32 * window - scale;

    auto quarter_turns = static_cast<std::uint32_t>(bits(product, point, 2));
    // The fraction as high:low / 2^128; from a half up, the next quarter turn
    // less what it lacks.
    std::uint64_t high = bits(product, point - 64, 64);
    std::uint64_t low = bits(product, point - 128, 64);
    const bool lacking = (high >> 63) != 0;
    if (lacking) {
        quarter_turns = (quarter_turns + 1) & 3;
        low = ~low + 1;
        high = ~high + (low == 0 ? 1 : 0);
    }
    double_double part{std::ldexp(static_cast<double>(high >> 32), -32), 0.0};
    part = add(part, std::ldexp(static_cast<double>(high & 0xffffffffu), -64));
    part = add(part, std::ldexp(static_cast<double>(low >> 32), -96));
    part = add(part, std::ldexp(static_cast<double>(low & 0xffffffffu), -128));

    const double_double lead = two_product(part.hi, pi_over_2_hi);
    const double rest = lead.lo + (part.hi * pi_over_2_lo + part.lo * pi_over_2_hi);
    const double_double angle = two_sum(lead.hi, rest);
    return {quarter_turns, lacking ? negated(angle) : angle};
}

// For finite x.
reduced_angle reduce(double x) {
    const double magnitude = std::fabs(x);
    if (magnitude <= pi_over_4) {
        return {0, {x, 0.0}};
    }
    if (magnitude < split_reduction_limit) {
        return reduce_by_split_constant(x);
    }
    const reduced_angle reduced = reduce_by_digits(magnitude);
    if (x > 0.0) {
        return reduced;
    }
    return {(4 - reduced.quarter_turns) & 3, negated(reduced.rest)};
}

// sin(r.hi + r.lo) for |r| up to about pi/4.
double sine_kernel(double_double r) {
    if (r.hi == 0.0) {
        return r.hi; // keeps the sign of zero
    }
    const double z = r.hi * r.hi;
    const double tail = r.hi * z * horner(sine_tail, z);
    return r.hi + (tail + r.lo * (1.0 - 0.5 * z));
}

// cos(r.hi + r.lo) for |r| up to about pi/4. 1 - r^2/2 is formed exactly:
// its rounding would otherwise be a good part of an ulp.
double cosine_kernel(double_double r) {
    const double_double z = two_product(r.hi, r.hi);
    const double half = 0.5 * z.hi;
    const double lead = 1.0 - half;
    const double lead_error = (1.0 - lead) - half; // exact, as half <= 1
    const double tail = z.hi * z.hi * horner(cosine_tail, z.hi) - (0.5 * z.lo + r.hi * r.lo);
    return lead + (lead_error + tail);
}

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

} // namespace

double sin(double x) {
    if (!std::isfinite(x)) {
        return not_a_number;
    }
    const reduced_angle a = reduce(x);
    switch (a.quarter_turns) {
    case 0:
        return sine_kernel(a.rest);
    case 1:
        return cosine_kernel(a.rest);
    case 2:
        return -sine_kernel(a.rest);
    default:
        return -cosine_kernel(a.rest);
    }
}

double cos(double x) {
    if (!std::isfinite(x)) {
        return not_a_number;
    }
    const reduced_angle a = reduce(x);
    switch (a.quarter_turns) {
    case 0:
        return cosine_kernel(a.rest);
    case 1:
        return -sine_kernel(a.rest);
    case 2:
        return -cosine_kernel(a.rest);
    default:
        return sine_kernel(a.rest);
    }
}

sine_cosine sin_cos(double x) {
    if (!std::isfinite(x)) {
        return {not_a_number, not_a_number};
    }
    const reduced_angle a = reduce(x);
    const double s = sine_kernel(a.rest);
    const double c = cosine_kernel(a.rest);
    switch (a.quarter_turns) {
    case 0:
        return {s, c};
    case 1:
        return {c, -s};
    case 2:
        return {-s, -c};
    default:
        return {-c, s};
    }
}

double acos(double x) {
    const double magnitude = std::fabs(x);
    if (!(magnitude <= 1.0)) {
        return not_a_number;
    }
    if (magnitude <= 0.5) {
        // pi/2 - asin x.
        const double z = x * x;
        return pi_over_2_hi - (x - (pi_over_2_lo - x * z * horner(arcsine_tail, z)));
    }
    // acos |x| = 2 asin s with s = sqrt((1 - |x|) / 2), and acos x = pi - acos |x|
    // below zero. z is exact.
    const double z = (1.0 - magnitude) * 0.5;
    if (z == 0.0) {
        return x > 0.0 ? 0.0 : pi_hi;
    }
    const double s = std::sqrt(z);
    const double_double square = two_product(s, s);
    // sqrt(z) - s to first order, then asin sqrt(z) - s.
    const double s_error = ((z - square.hi) - square.lo) / (s + s);
    const double arcsine_rest = s_error + s * z * horner(arcsine_tail, z);
    if (x > 0.0) {
        return 2.0 * (s + arcsine_rest);
    }
    return pi_hi - 2.0 * (s + (arcsine_rest - 0.5 * pi_lo));
}

} // namespace tarvane::portable
