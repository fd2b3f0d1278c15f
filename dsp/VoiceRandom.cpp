/*
 * Steps a shared atomic counter, so concurrent callers get different seeds.
 */
#include "dsp/VoiceRandom.h"

#include <atomic>

namespace mavik
{

uint32_t VoiceRandom::nextSeed() noexcept
{
    static std::atomic<uint32_t> counter { 12345u };
    return (counter += 0x6d2b79f5u);
}

} // namespace mavik
