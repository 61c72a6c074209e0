// Temperature-dependent properties of the pipe materials, read by the
// cladding stress operations of the calculators.
//
// Each table maps whole degrees Celsius (0 to 400) to a value and is
// interpolated linearly between its points. The tables are constants built
// at compile time; nothing writes them.
//
// Out of range: a temperature below 0, above 400 or NaN has no value. The
// function then prints "Invalid temperature (<t>)" on standard output and
// returns -1.0; callers go on with that value (it is not an error for them).
#pragma once

// Linear thermal expansion coefficient of the base metal, per degree.
double interpolateAlpha(const double& t);
// Linear thermal expansion coefficient of the cladding, per degree.
double interpolateAlphaSurface(const double& t);
// Elastic modulus of the cladding.
double interpolateESurface(const double& t);
