#pragma once

#include "samples/ThumpData.h"

#include <memory>
#include <vector>

namespace mavik
{

using ThumpList = std::vector<ThumpData>;
using SharedThumpList = std::shared_ptr<const ThumpList>;

/** The process-wide lists of embedded sounds, built on first use. */
[[nodiscard]] SharedThumpList kickThumps();   // 45 one-shots: "hihat_1" … "snare_11"
[[nodiscard]] SharedThumpList hihatThumps();  // "hat1" … "hat7"
[[nodiscard]] SharedThumpList snareThumps();  // "snare1" … "snare7"
[[nodiscard]] SharedThumpList cymbalThumps(); // "cymbal_11", "cymbal1_stretched", …
[[nodiscard]] SharedThumpList allSounds();    // every resource, named up to "_wav"

/** The first record of the all-sounds list named exactly `name`, or an empty record. */
[[nodiscard]] ThumpData playerThumpByName (const juce::String& name);

} // namespace mavik
