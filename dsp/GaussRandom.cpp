#include "dsp/GaussRandom.h"

#include <atomic>
#include <cmath>
#include <random>

namespace mavik
{
namespace
{
/** MT19937 with its default seed feeding a polar normal generator that keeps its second value. */
class NormalSource
{
public:
    double next() noexcept
    {
        if (hasCached)
        {
            hasCached = false;
            return cached;
        }
        double u, v, s;
        do
        {
            u = 2.0 * uniform() - 1.0;
            v = 2.0 * uniform() - 1.0;
            s = u * u + v * v;
        } while (s >= 1.0 || s == 0.0);
        const double m = std::sqrt (-2.0 * std::log (s) / s);
        cached = v * m;
        hasCached = true;
        return u * m;
    }

private:
    double uniform() noexcept { return (double) twister() / 4294967296.0; }

    std::mt19937 twister { 5489u };
    double cached = 0.0;
    bool hasCached = false;
};

NormalSource source;
// A spin lock: the guarded work is a few dozen nanoseconds, so no thread ever
// waits long, and the audio thread never sleeps on a mutex.
std::atomic_flag busy = ATOMIC_FLAG_INIT;
} // namespace

float gaussRandom01() noexcept
{
    while (busy.test_and_set (std::memory_order_acquire))
    {
    }
    double value;
    do
        value = 0.5 + 0.25 * source.next();
    while (value < 0.0 || value > 1.0);
    busy.clear (std::memory_order_release);
    return (float) value;
}

} // namespace mavik
