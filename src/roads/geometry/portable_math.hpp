#pragma once

// The transcendental functions the tool computes with, written out in plain
// IEEE-754 double arithmetic (additions, multiplications, divisions and square
// roots in a fixed order), so that every build gives the same bits whatever C
// runtime it links: the runtimes' own sin, cos and acos differ in the last
// bit, and one bit of a turning angle is enough to make a road piece an arc
// on one build and straight on another. Each result is within one unit in the
// last place of the exact value (usually the nearest double).
//
// The build must keep floating-point contraction off and may not relax IEEE
// semantics; with that, these functions are pure: the same argument gives the
// same result on every platform and at every optimisation level.
namespace tarvane::portable {

// Sine and cosine of one angle, from one reduction of it; each equals what
// sin() and cos() return for the same argument.
struct sine_cosine {
    double sin = 0.0;
    double cos = 1.0;
};

// Radians, any finite value: small ones are reduced by pi/2 split in parts,
// huge ones exactly against the binary digits of 2/pi. Not a number for
// infinities and not a number.
double sin(double x);
double cos(double x);
sine_cosine sin_cos(double x);

// In [0, pi] for x in [-1, 1]; not a number outside it and for not a number.
double acos(double x);

} // namespace tarvane::portable
