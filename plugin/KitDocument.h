#pragma once

#include "core/DrumKind.h"
#include "core/KitDescription.h"
#include "core/ParameterStore.h"
#include "dsp/SplineShapes.h"
#include "engine/SequencerData.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace mavik
{

/** Everything a saved state document says, read without touching an instance.

    Reading and applying are apart so that a damaged document is refused before
    anything changes, and so that the reader can be fuzzed on its own. */
struct KitDocument
{
    /** What one playable slot's attributes and curve elements carry. The reader
        keeps every key it finds; applying picks those the slot's kind uses. */
    struct Slot
    {
        DrumKind kind = DrumKind::kick;
        juce::String thumpName, thumpPath; // kick
        juce::String hihatGrain, snareGrain, cymbalGrain;
        juce::MemoryBlock sampleBytes; // decoded Base64
        juce::String samplePath;
        std::unique_ptr<PointArray> sampleCurve, ampCurve, pitchCurve;
    };

    struct CellValue
    {
        int index;
        bool trigger, open;
    };

    /** How the pattern cells were given: not at all, as a child element (the
        cells not named are cleared) or in the older attribute form. */
    enum class CellForm
    {
        absent,
        element,
        attributes
    };

    /** The grain name of a hi-hat, snare or cymbal slot (each kind keeps its own key). */
    [[nodiscard]] static juce::String& grainOf (Slot& slot, DrumKind kind) noexcept;
    [[nodiscard]] static const juce::String& grainOf (const Slot& slot, DrumKind kind) noexcept;

    std::array<std::optional<double>, numParameters> parameters;
    std::array<Slot, numPlayableSlots> slots;
    juce::String lastOpenedThumpFileOrDir;
    std::array<int, numEngineSlots> groups {};
    bool sequencerOn = false;
    float shuffle = 0.0f;
    CellForm cellForm = CellForm::absent;
    std::vector<CellValue> cells;
};

/** Writes a state document: the parameters present, each slot's kind and the
    sounds its kind uses, the curves of sample and flex slots, the groups, and the
    sequencer (the cells with a trigger). Reading it back gives the same document. */
[[nodiscard]] juce::String serializeKitDocument (const KitDocument& doc);

/** Reads a state document. Nothing when the bytes are not a whole XML document
    (truncated, damaged, not UTF-8 text, nested deeper than 16 elements, defining
    entities, or holding an instruction "<?...?>" past the root's start). */
[[nodiscard]] std::optional<KitDocument> parseKitDocument (const void* data, int sizeInBytes);

/** A state larger than this is refused unread. */
constexpr int maximumStateBytes = 256 * 1024 * 1024;

/** Whether the text's instructions ("<?...?>") all come before its root element. */
[[nodiscard]] bool instructionsOnlyBeforeTheRoot (const char* text, size_t length);

/** Whether no element of the text is nested deeper than `maximumDepth`. */
[[nodiscard]] bool withinNestingDepth (const char* text, size_t length, int maximumDepth);

/** Standard Base64 (RFC 4648); decoding stops at the first character outside the
    alphabet and keeps what was decoded up to there. */
[[nodiscard]] juce::MemoryBlock decodeBase64Leniently (const juce::String& text);

/** A double in general notation with 20 significant digits and no trailing zeros
    (0.5 → "0.5", 0.01 → "0.010000000000000000208"). */
[[nodiscard]] juce::String formatStateNumber (double value);

} // namespace mavik
