#include "dsp/GaussRandom.h"

#include <cmath>

namespace mavik
{

float gaussRandom01 (VoiceRandom& random) noexcept
{
    for (;;)
    {
        // Marsaglia's polar method; one of its pair of normal values is used.
        double u, v, s;
        do
        {
            u = 2.0 * random.unitFine() - 1.0;
            v = 2.0 * random.unitFine() - 1.0;
            s = u * u + v * v;
        } while (s >= 1.0 || s == 0.0);
        const double value = 0.5 + 0.25 * u * std::sqrt (-2.0 * std::log (s) / s);
        if (value >= 0.0 && value <= 1.0)
            return (float) value;
    }
}

} // namespace mavik
