// The ratio table of the dynamics: for each ratio 0.5, 0.6, ..., 10.9 a degree-8 polynomial P(a)
// approximating the output level a^(1/r) of the hard characteristic above the knee, and the
// breakpoint above which P continues as its tangent line. Polynomials keep the per-sample gain
// computer free of powers and logarithms; the row is chosen once when the ratio is set.
#pragma once

namespace vantrel::dsp
{

constexpr int kRatioTableRows = 105;
constexpr int kRatioTableColumns = 11;

// Column 0: the row's ratio (0.5 + row/10); 1..9: c0..c8 of P; 10: the breakpoint.
constexpr int kRatioColumn = 0;
constexpr int kFirstCoefficientColumn = 1;
constexpr int kPolynomialDegree = 8;
constexpr int kBreakpointColumn = 10;

extern const double RatioTable[kRatioTableRows][kRatioTableColumns];

} // namespace vantrel::dsp
