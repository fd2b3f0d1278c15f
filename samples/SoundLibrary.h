#pragma once

#include "samples/SoundRef.h"

#include <memory>
#include <vector>

namespace mavik
{

using SoundList = std::vector<SoundRef>;
using SharedSoundList = std::shared_ptr<const SoundList>;

/** The process-wide lists of embedded sounds, built on first use. */
[[nodiscard]] SharedSoundList kickThumps(); // 45 one-shots: "hihat_1" … "snare_11"
[[nodiscard]] SharedSoundList hihatThumps(); // "hat1" … "hat7"
[[nodiscard]] SharedSoundList snareThumps(); // "snare1" … "snare7"
[[nodiscard]] SharedSoundList cymbalThumps(); // "cymbal_11", "cymbal1_stretched", …
[[nodiscard]] SharedSoundList allSounds(); // every resource, named up to "_wav"

/** The first record of the all-sounds list named exactly `name`, or an empty record. */
[[nodiscard]] SoundRef playerThumpByName (const juce::String& name);

} // namespace mavik
