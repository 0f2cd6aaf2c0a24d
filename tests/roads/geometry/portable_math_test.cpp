// The tool's own sine, cosine and arccosine: within one ulp of glibc's (which
// are correctly rounded in practice) over sweeps of the arguments the tool
// meets and of the hard ones, exact on the special values, and on every
// platform the same bits as recorded here, which is what makes every build
// trace alike.

#include "roads/geometry/centre_line.hpp"
#include "roads/geometry/portable_math.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace tarvane {
namespace {

using unary = std::function<double(double)>;

// Only glibc's functions serve as the reference: other C runtimes' may be far
// off (MinGW-w64's sine is dozens of ulps off near multiples of pi and gives
// no result at all for huge arguments).
#ifdef __GLIBC__
constexpr bool runtime_is_reference = true;
#else
constexpr bool runtime_is_reference = false;
#endif

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Doubles in an order where neighbours differ by one, across zero too.
std::int64_t ordered(double x) {
    std::int64_t bits = 0;
    std::memcpy(&bits, &x, sizeof x);
    return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
}

std::uint64_t ulps_apart(double a, double b) {
    const std::int64_t d = ordered(a) - ordered(b);
    return static_cast<std::uint64_t>(d < 0 ? -d : d);
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Arguments drawn from the standard's own generator (its sequence is fixed),
// turned into doubles by bit operations only.
class arguments {
public:
    // Uniform in [low, high).
    std::vector<double> uniform(int count, double low, double high) {
        std::vector<double> out;
        for (int i = 0; i < count; ++i) {
            out.push_back(low + (high - low) * unit());
        }
        return out;
    }

    // m * 2^e, m in [1, 2), e in [low, high], either sign.
    std::vector<double> scaled(int count, int low, int high) {
        std::vector<double> out;
        for (int i = 0; i < count; ++i) {
            const int e =
                low + static_cast<int>(random_() % static_cast<std::uint64_t>(high - low + 1));
            const double x = std::ldexp(1.0 + unit(), e);
            out.push_back(random_() % 2 == 0 ? x : -x);
        }
        return out;
    }

private:
    double unit() { return std::ldexp(static_cast<double>(random_() >> 11), -53); }

    std::mt19937_64 random_;
};

// The angles a traced arc is turned by: i * (angle / steps) for arcs of turns
// from just over a degree to a half turn, either way, at several division angles.
std::vector<double> arc_step_angles() {
    std::vector<double> out;
    for (const double degrees :
         {1.0000001, 1.5, 2.0, 7.5, 10.0, 15.0, 30.0, 45.0, 60.0, 90.0, 120.0, 179.0, 180.0}) {
        for (const float sign : {1.0f, -1.0f}) {
            const float angle = sign * static_cast<float>(degrees * std::numbers::pi / 180.0);
            for (const float division : {0.25f, 1.0f, 2.0f, 5.0f}) {
                const std::int64_t steps = arc_steps(angle, division);
                const double step = static_cast<double>(angle) / static_cast<double>(steps);
                for (std::int64_t i = 0; i <= steps; ++i) {
                    out.push_back(static_cast<double>(i) * step);
                }
            }
        }
    }
    return out;
}

// Doubles next to multiples of pi/2, where the reduction cancels most bits.
std::vector<double> near_quarter_turns() {
    std::vector<double> out;
    for (double k = 1.0; k < 2.0e6; k = k < 64.0 ? k + 1.0 : k * 1.37) {
        const double at = std::nearbyint(k) * (std::numbers::pi / 2.0);
        for (double x = std::nextafter(std::nextafter(at, 0.0), 0.0); x <= at * (1.0 + 3e-16);
             x = std::nextafter(x, infinity)) {
            out.push_back(x);
            out.push_back(-x);
        }
    }
    return out;
}

std::vector<double> sine_arguments() {
    arguments draw;
    std::vector<double> all = arc_step_angles();
    for (const std::vector<double>& more :
         {draw.uniform(200000, -4.0, 4.0), draw.uniform(20000, -0x1p20, 0x1p20),
          draw.scaled(20000, 20, 1023), draw.scaled(5000, -1074, -20), near_quarter_turns()}) {
        all.insert(all.end(), more.begin(), more.end());
    }
    return all;
}

std::vector<double> arccosine_arguments() {
    arguments draw;
    std::vector<double> all = draw.uniform(200000, -1.0, 1.0);
    for (const double x : draw.scaled(20000, -54, -1)) {
        all.push_back(x > 0.0 ? 1.0 - x : -1.0 - x); // within 2^-54 of either end
    }
    for (const double x : draw.scaled(5000, -1074, -2)) {
        all.push_back(x);
        all.push_back(0.5 + x);
        all.push_back(-0.5 + x);
    }
    return all;
}

// The largest distance in ulps over `xs`, with the argument where it is.
void expect_within_an_ulp(const char* name, const unary& mine, const unary& runtime,
                          const std::vector<double>& xs) {
    std::uint64_t worst = 0;
    double worst_at = 0.0;
    for (const double x : xs) {
        const std::uint64_t apart = ulps_apart(mine(x), runtime(x));
        if (apart > worst) {
            worst = apart;
            worst_at = x;
        }
    }
    EXPECT_LE(worst, 1u) << name << " is " << worst << " ulps from the runtime's at "
                         << std::hexfloat << worst_at;
}

TEST(portable_math, within_an_ulp_of_glibc) {
    if (!runtime_is_reference) {
        GTEST_SKIP() << "compares with glibc's functions";
    }
    const std::vector<double> angles = sine_arguments();
    expect_within_an_ulp(
        "sin", [](double x) { return portable::sin(x); }, [](double x) { return std::sin(x); },
        angles);
    expect_within_an_ulp(
        "cos", [](double x) { return portable::cos(x); }, [](double x) { return std::cos(x); },
        angles);
    expect_within_an_ulp(
        "acos", [](double x) { return portable::acos(x); }, [](double x) { return std::acos(x); },
        arccosine_arguments());
}

TEST(portable_math, sin_cos_is_sin_and_cos) {
    for (const double x : sine_arguments()) {
        const portable::sine_cosine both = portable::sin_cos(x);
        ASSERT_TRUE(same_bits(both.sin, portable::sin(x))) << std::hexfloat << x;
        ASSERT_TRUE(same_bits(both.cos, portable::cos(x))) << std::hexfloat << x;
    }
}

TEST(portable_math, special_values_are_exact) {
    struct special_case {
        const char* function;
        unary f;
        double x;
        double expected;
    };
    const unary sin = [](double x) { return portable::sin(x); };
    const unary cos = [](double x) { return portable::cos(x); };
    const unary acos = [](double x) { return portable::acos(x); };
    const double tiny = std::numeric_limits<double>::denorm_min();
    const special_case cases[] = {
        {"sin", sin, 0.0, 0.0},
        {"sin", sin, -0.0, -0.0},
        {"sin", sin, tiny, tiny},
        {"sin", sin, -0x1p-30, -0x1p-30},
        {"cos", cos, 0.0, 1.0},
        {"cos", cos, -0.0, 1.0},
        {"cos", cos, 0x1p-30, 1.0},
        {"sin", sin, infinity, not_a_number},
        {"sin", sin, -infinity, not_a_number},
        {"sin", sin, not_a_number, not_a_number},
        {"cos", cos, infinity, not_a_number},
        {"cos", cos, not_a_number, not_a_number},
        // The double nearest a multiple of pi/2 of all, 2^-61 away from it:
        // correctly rounded, where glibc's cosine is 8 ulps off.
        {"cos", cos, 0x1.6ac5b262ca1ffp+849, -0x1.14ae72e6ba22fp-61},
        {"sin", sin, 0x1.6ac5b262ca1ffp+849, 1.0},
        {"acos", acos, 1.0, 0.0},
        {"acos", acos, -1.0, std::numbers::pi},
        {"acos", acos, 0.0, std::numbers::pi / 2.0},
        {"acos", acos, -0.0, std::numbers::pi / 2.0},
        {"acos", acos, tiny, std::numbers::pi / 2.0},
        {"acos", acos, std::nextafter(1.0, 2.0), not_a_number},
        {"acos", acos, std::nextafter(-1.0, -2.0), not_a_number},
        {"acos", acos, infinity, not_a_number},
        {"acos", acos, not_a_number, not_a_number},
    };
    for (const special_case& c : cases) {
        const double result = c.f(c.x);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(result)) << c.function << "(" << c.x << ") = " << result;
        } else {
            EXPECT_TRUE(same_bits(result, c.expected))
                << c.function << "(" << std::hexfloat << c.x << ") = " << result << ", not "
                << c.expected;
        }
    }
}

// The float cosines about that of the straight/arc threshold, and a sample of
// the rest.
std::vector<float> float_cosines() {
    std::vector<float> cosines;
    float near = 0x1.ffec0ap-1f; // cos 0.017453292f, rounded to float
    for (int i = 0; i < 20000; ++i) {
        near = std::nextafter(near, 0.0f);
    }
    for (int i = 0; i < 40000; ++i) {
        cosines.push_back(near);
        near = std::nextafter(near, 1.0f);
    }
    for (const double x : arguments().uniform(200000, -1.0, 1.0)) {
        cosines.push_back(static_cast<float>(x));
    }
    return cosines;
}

float turn(float cosine) {
    return static_cast<float>(portable::acos(static_cast<double>(cosine)));
}

// A turning angle is the arccosine of a float cosine rounded to float: the
// same float as glibc's double arccosine rounded (over every float in [-1, 1],
// checked once).
TEST(portable_math, float_turns_round_as_the_glibc_double_arccosine) {
    if (!runtime_is_reference) {
        GTEST_SKIP() << "compares with glibc's functions";
    }
    for (const float cosine : float_cosines()) {
        ASSERT_EQ(turn(cosine), static_cast<float>(std::acos(static_cast<double>(cosine))))
            << std::hexfloat << cosine;
    }
}

// The results over all the sweeps, folded into one number (FNV-1a over their
// bits) as recorded on Linux: another build or platform giving other bits
// anywhere fails here, whatever its runtime's functions do.
TEST(portable_math, the_same_bits_on_every_build) {
    std::uint64_t hash = 14695981039346656037u;
    const auto fold = [&](double value) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof value);
        for (int byte = 0; byte < 8; ++byte) {
            hash = (hash ^ ((bits >> (8 * byte)) & 0xffu)) * 1099511628211u;
        }
    };
    for (const double x : sine_arguments()) {
        fold(portable::sin(x));
        fold(portable::cos(x));
    }
    for (const double x : arccosine_arguments()) {
        fold(portable::acos(x));
    }
    for (const float cosine : float_cosines()) {
        fold(turn(cosine));
    }
    EXPECT_EQ(hash, 2017158286983694565u);
}

} // namespace
} // namespace tarvane
