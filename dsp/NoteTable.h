#pragma once

#include <array>
#include <cstddef>

namespace mavik
{

/** The 128 equal-tempered MIDI note frequencies in Hz (note 69 = 440 Hz). */
class NoteTable
{
public:
    static constexpr int size = 128;

    /** Builds the table once; later calls do nothing. Safe from any thread. */
    static void fill() noexcept;

    [[nodiscard]] static double frequency (int note) noexcept;
    [[nodiscard]] static const std::array<double, size>& entries() noexcept;
};

} // namespace mavik
