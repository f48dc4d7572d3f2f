// A straight-line mapping between a real range and the host's normalised range [0, 1].
#pragma once

#include "host/aax/Interfaces/AAX_IParameter.h"

// Either end may be the larger one, so a falling range such as 10 to 0 works as well as a rising
// one.
template <typename T, std::int32_t RealPrecision = 0>
class AAX_CLinearTaperDelegate : public AAX_ITaperDelegate<T>
{
public:
    AAX_CLinearTaperDelegate (T minimumValue = 0, T maximumValue = 1) : low (minimumValue), high (maximumValue) {}

    AAX_CLinearTaperDelegate* clone() const override { return new AAX_CLinearTaperDelegate (*this); }
    T maximum() const override { return high; }
    T minimum() const override { return low; }

    T constrain (T value) const override
    {
        if (low == high)
            return low;
        const T lower = low < high ? low : high;
        const T upper = low < high ? high : low;
        if (value > upper)
            return upper;
        // A value that is not a number fails both comparisons and comes out as the lower end.
        return value > lower ? value : lower;
    }

    T normalisedToReal (double normalised) const override
    {
        // Computed in double and constrained afterwards: with a float range of 0 to 10, 0.25 gives
        // 2.5, while 1.5 gives 15 and is cut to 10.
        const double real = (double (high) - double (low)) * normalised + double (low);
        return constrain (T (real));
    }

    double realToNormalised (T real) const override
    {
        const T c = constrain (real);
        // Equal ends would divide zero by zero below, so the middle stands for the only value.
        if (low == high)
            return 0.5;
        return (double (c) - double (low)) / (double (high) - double (low));
    }

private:
    T low, high;
};
