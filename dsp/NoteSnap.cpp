/*
 * Finds the next table note above a frequency by a linear scan; the increment form scales to Hz,
 * runs the same search and scales back.
 */
#include "dsp/NoteSnap.h"

#include "core/ProcessWide.h"
#include "dsp/NoteTable.h"

namespace mavik
{

double snapUpToNote (double frequency, int* noteIndex) noexcept
{
    const auto& table = NoteTable::entries();
    int chosen = 0;
    for (int n = 0; n < NoteTable::size; ++n)
    {
        if (table[(size_t) n] > frequency)
        {
            chosen = n;
            break;
        }
    }
    if (noteIndex != nullptr)
        *noteIndex = chosen;
    return table[(size_t) chosen];
}

double snapIncrementUpToNote (double increment, int* noteIndex) noexcept
{
    // Read once, so multiplying and dividing use the same rate.
    const double rate = ProcessWide::sampleRate.load (std::memory_order_relaxed);
    return snapUpToNote (increment * rate, noteIndex) / rate;
}

} // namespace mavik
