#include "plugin/PluginState.h"

#include "core/DrumKind.h"
#include "plugin/KitDocument.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "samples/FlexCurves.h"
#include "samples/GrainCloud.h"
#include "samples/SampleSource.h"
#include "samples/ThumpPlayer.h"
#include "samples/WavDecoding.h"

namespace mavik
{
namespace
{
bool existingFileOrFolder (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).exists();
}

bool existingFile (const juce::String& path) { return juce::File::isAbsolutePath (path) && isRegularFile (path); }

/** A sample file larger than this is not copied into a saved state (a 960000-frame
    stereo 32-bit sample is 7.7 MB; the cap leaves room for long and odd files). */
constexpr juce::int64 maximumEmbeddedSampleBytes = 64 * 1024 * 1024;

void loadKickThump (ThumpPlayer& player, const KitDocument::Slot& slot, bool lastOpenedExists)
{
    // A user's file is named after itself and is not in the library: its path is
    // what restores it, and it wins when the folder it came from is still there.
    // Otherwise the library sound of that name, and the path as the last resort.
    const SoundRef fromPath ({}, nullptr, 0, slot.thumpPath);
    if (slot.thumpPath.isNotEmpty() && lastOpenedExists && player.load (fromPath))
        return;
    if (slot.thumpName.isNotEmpty() && player.loadByName (slot.thumpName))
        return;
    if (slot.thumpPath.isNotEmpty())
        player.load (fromPath);
}

void loadSample (SampleSource& source, const KitDocument::Slot& slot)
{
    if (slot.sampleCurve != nullptr)
        source.points = *slot.sampleCurve;
    if (slot.sampleBytes.getSize() > 0)
    {
        source.loadSample (SoundRef::withOwnedData ({}, slot.sampleBytes, slot.samplePath));
        if (source.rememberedFolder.isEmpty() && existingFile (slot.samplePath))
            source.rememberedFolder = juce::File (slot.samplePath).getParentDirectory().getFullPathName();
    }
    else if (slot.samplePath.isNotEmpty())
    {
        source.loadSample (SoundRef ({}, nullptr, 0, slot.samplePath));
    }
    source.curveChanged();
}

/** What one drum kind keeps of its sounds in a saved state, and how it gets them
    back: the kick its thump, the hats, snare and cymbal their grain, the sample
    player its sample and curve, the flex drum its two curves. */
struct KindSounds
{
    KindSound sound;
    void (*capture) (const VemoMavikAudioProcessor&, const DrumSlot&, KitDocument::Slot&, KitDocument&);
    void (*apply) (const DrumSlot&, const KitDocument::Slot&, bool lastOpenedExists);
};

void captureKick (const VemoMavikAudioProcessor& processor, const DrumSlot& slot, KitDocument::Slot& saved, KitDocument& doc)
{
    SoundRef thump;
    if (const auto player = slot.kickThumpPlayer())
        thump = player->currentThump();
    saved.thumpName = thump.name;
    saved.thumpPath = thump.path;
    // The folder is worth keeping only beside a kick that plays a user's file; the last kick decides.
    const auto& last = processor.lastOpenedThumpFileOrDir;
    doc.lastOpenedThumpFileOrDir = thump.path.isNotEmpty() && last.isNotEmpty() ? last : juce::String();
}

void applyKick (const DrumSlot& slot, const KitDocument::Slot& saved, bool lastOpenedExists)
{
    if (const auto player = slot.kickThumpPlayer())
        loadKickThump (*player, saved, lastOpenedExists);
}

void captureGrain (const VemoMavikAudioProcessor&, const DrumSlot& slot, KitDocument::Slot& saved, KitDocument&)
{
    const auto grains = slot.leadGrainCloud();
    KitDocument::grainOf (saved, saved.kind) = grains != nullptr ? grains->currentRecord().name : juce::String();
}

void applyGrain (const DrumSlot& slot, const KitDocument::Slot& saved, bool)
{
    const auto& name = KitDocument::grainOf (saved, saved.kind);
    if (const auto grains = slot.leadGrainCloud(); grains != nullptr && name.isNotEmpty())
        grains->loadByName (name);
}

void captureSample (const VemoMavikAudioProcessor&, const DrumSlot& slot, KitDocument::Slot& saved, KitDocument&)
{
    const auto source = slot.sampleSource();
    if (source == nullptr)
        return;
    // The sample's bytes travel with the state, so a project still plays after the
    // file is gone; but only bytes that decode as audio, so a path can never carry
    // another file's contents into a saved state.
    const auto& record = source->record();
    if (record.hasData() && decodeWav (record, 16))
        saved.sampleBytes.replaceAll (record.data, (size_t) record.size);
    else if (! record.hasData() && juce::File::isAbsolutePath (record.path) && isRegularFile (record.path))
    {
        juce::MemoryBlock bytes;
        if (juce::File (record.path).getSize() <= maximumEmbeddedSampleBytes && juce::File (record.path).loadFileAsData (bytes)
            && decodeWav (SoundRef::withOwnedData ({}, bytes, {}), 16))
            saved.sampleBytes = std::move (bytes);
    }
    saved.samplePath = record.path;
    saved.sampleCurve = std::make_unique<PointArray> (source->points);
}

void applySample (const DrumSlot& slot, const KitDocument::Slot& saved, bool)
{
    if (const auto source = slot.sampleSource())
        loadSample (*source, saved);
}

void captureFlex (const VemoMavikAudioProcessor&, const DrumSlot& slot, KitDocument::Slot& saved, KitDocument&)
{
    if (const auto curves = slot.flexCurves())
    {
        saved.ampCurve = std::make_unique<PointArray> (curves->ampPoints);
        saved.pitchCurve = std::make_unique<PointArray> (curves->pitchPoints);
    }
}

void applyFlex (const DrumSlot& slot, const KitDocument::Slot& saved, bool)
{
    if (const auto curves = slot.flexCurves())
    {
        if (saved.ampCurve != nullptr)
            curves->ampPoints = *saved.ampCurve;
        if (saved.pitchCurve != nullptr)
            curves->pitchPoints = *saved.pitchCurve;
        curves->update();
    }
}

/** How each kind of sound is captured from a slot and applied to one. */
constexpr KindSounds kindSounds[] = {
    { KindSound::thump, captureKick, applyKick },
    { KindSound::grain, captureGrain, applyGrain },
    { KindSound::sample, captureSample, applySample },
    { KindSound::curves, captureFlex, applyFlex },
};

/** The kind's sounds, or null for a kind that keeps none (the tom, an empty slot). */
const KindSounds* soundsOf (DrumKind kind)
{
    for (const auto& k : kindSounds)
        if (k.sound == soundOf (kind))
            return &k;
    return nullptr;
}
} // namespace

KitDocument captureKit (VemoMavikAudioProcessor& processor)
{
    KitDocument doc;
    const auto& params = processor.parameters();
    for (int i = 0; i < numParameters; ++i)
        doc.parameters[(size_t) i] = (double) params[(size_t) i];

    auto& engine = processor.engine();
    for (int i = 0; i < numPlayableSlots; ++i)
    {
        auto& saved = doc.slots[(size_t) i];
        saved.kind = processor.kit().kindOf (i);
        if (const auto* sounds = soundsOf (saved.kind))
            sounds->capture (processor, engine.slot (i), saved, doc);
    }

    for (int j = 0; j < numEngineSlots; ++j)
        doc.groups[(size_t) j] = engine.slotBus (j).group.load();

    const auto& seq = processor.sequencer();
    doc.sequencerOn = seq.sequencerOn.load();
    doc.shuffle = seq.shuffle.load();
    doc.cellForm = KitDocument::CellForm::element;
    for (int k = 0; k < SequencerData::numCells; ++k)
        if (const auto& cell = seq.cells[(size_t) k]; cell.trigger.load())
            doc.cells.push_back ({ k, true, cell.open.load() });
    return doc;
}

void writePluginState (VemoMavikAudioProcessor& processor, juce::MemoryBlock& destData)
{
    const auto text = serializeKitDocument (captureKit (processor));
    destData.reset();
    destData.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool readPluginState (VemoMavikAudioProcessor& processor, const void* data, int sizeInBytes)
{
    const auto doc = parseKitDocument (data, sizeInBytes);
    if (! doc)
        return false;

    auto& kit = processor.kit();
    auto& engine = processor.engine();
    for (int i = 0; i < numPlayableSlots; ++i)
        kit.kinds[(size_t) i] = doc->slots[(size_t) i].kind;
    engine.rebuildBuiltSlots();
    for (int i = 0; i < numPlayableSlots; ++i)
        engine.blockChanged (i);

    auto& params = processor.parameters();
    for (int i = 0; i < numParameters; ++i)
    {
        if (const auto value = doc->parameters[(size_t) i])
        {
            params[(size_t) i] = *value;
            processor.setParameterValue (i, (float) *value);
        }
        else
        {
            params[(size_t) i] = 0.0;
        }
    }

    const bool lastOpenedExists = existingFileOrFolder (doc->lastOpenedThumpFileOrDir);
    if (lastOpenedExists)
        processor.lastOpenedThumpFileOrDir = doc->lastOpenedThumpFileOrDir;

    for (int i = 0; i < numPlayableSlots; ++i)
    {
        const auto& saved = doc->slots[(size_t) i];
        const auto& slot = engine.slot (i);
        if (const auto* sounds = soundsOf (saved.kind))
            sounds->apply (slot, saved, lastOpenedExists);
    }

    for (int j = 0; j < numEngineSlots; ++j)
        engine.slotBus (j).group = doc->groups[(size_t) j];

    auto& seq = processor.sequencer();
    seq.sequencerOn = doc->sequencerOn;
    seq.shuffle = doc->shuffle;
    if (doc->cellForm == KitDocument::CellForm::element)
        for (auto& cell : seq.cells)
        {
            cell.trigger = false;
            cell.open = false;
        }
    for (const auto& c : doc->cells)
    {
        auto& cell = seq.cells[(size_t) c.index];
        if (doc->cellForm == KitDocument::CellForm::attributes)
        {
            cell.trigger = c.trigger;
            cell.open = c.open;
        }
        else if (c.trigger)
            cell.trigger = true;
        else
            cell.open = true;
    }

    // Kick sounds were chosen after the slots' buffers were marked stale.
    engine.blockChanged (-1);
    engine.computeNoteMap();
    auto& hub = *processor.hub();
    hub.publish (Events::lookChanged, 1);
    hub.publish (Events::stateLoaded, 0);
    return true;
}

} // namespace mavik
