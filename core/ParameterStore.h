#pragma once

#include <array>
#include <atomic>

namespace mavik
{

constexpr int numParameters = 2048;
constexpr int parametersPerBlock = 50;

/** One host parameter value, normalised 0..1.

    Read by the audio thread while the host or the editor writes it from other
    threads; each value is written and read whole, without locks or ordering. */
class ParamValue
{
public:
    ParamValue() noexcept = default;
    ParamValue (const ParamValue&) = delete;
    ParamValue& operator= (const ParamValue&) = delete;

    operator double() const noexcept { return value.load (std::memory_order_relaxed); }
    ParamValue& operator= (double v) noexcept
    {
        value.store (v, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<double> value { 0.0 };
};

static_assert (sizeof (ParamValue) == sizeof (double), "parameter values must stay plain 8-byte slots");

using ParameterArray = std::array<ParamValue, numParameters>;

constexpr int blockOf (int index) noexcept { return index / parametersPerBlock; }
constexpr int localOf (int index) noexcept { return index % parametersPerBlock; }
constexpr int parameterIndex (int block, int local) noexcept { return block * parametersPerBlock + local; }

/** Blocks of the array that are not drum slots. */
namespace ParamBlocks
{
constexpr int reverb = 15;
constexpr int echo = 16;
constexpr int group1 = 20;
constexpr int group2 = 21;
constexpr int mainStrip = 22;
} // namespace ParamBlocks

/** Index of the main strip's "veloc." entry read by every voice at note start. */
constexpr int velocitySensitivityIndex = parameterIndex (ParamBlocks::mainStrip, 10);

} // namespace mavik
