#include "dsp/NoteTable.h"

namespace mavik
{
namespace
{
std::array<double, NoteTable::size> build() noexcept
{
    // Repeated multiplication rather than pow(): the table's values follow from it.
    std::array<double, NoteTable::size> t {};
    double f = 8.175798915643709;
    for (auto& e : t)
    {
        e = f;
        f *= 1.0594630943592953;
    }
    return t;
}
} // namespace

const std::array<double, NoteTable::size>& NoteTable::entries() noexcept
{
    static const std::array<double, size> table = build();
    return table;
}

void NoteTable::fill() noexcept { (void) entries(); }

double NoteTable::frequency (int note) noexcept
{
    if (note < 0 || note >= size)
        return 0.0;
    return entries()[(std::size_t) note];
}

} // namespace mavik
