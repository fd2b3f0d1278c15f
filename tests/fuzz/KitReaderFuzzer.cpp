// libFuzzer target: arbitrary bytes read as a saved state document, without an
// instance to apply them to, so thousands of inputs run each second.

#include "plugin/KitDocument.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto document = mavik::parseKitDocument (data, (int) std::min<size_t> (size, 1 << 24));
    if (! document)
        return 0;
    for (const auto& value : document->parameters)
        if (value && ! std::isfinite (*value))
            std::abort(); // the reader hands on only numbers an instance can hold
    for (const auto& cell : document->cells)
        if (cell.index < 0)
            std::abort();
    return 0;
}
