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
juce::String slotKey (const char* prefix, int slot) { return juce::String (prefix) + juce::String (slot); }

const char* grainKeyPrefix (DrumKind kind)
{
    switch (kind)
    {
        case DrumKind::hihat: return "param_thump_name_hihat_";
        case DrumKind::snare: return "param_thump_name_snare_";
        case DrumKind::cymbal: return "param_thump_name_cymbal_";
        default: return nullptr;
    }
}

const juce::String& grainName (const KitDocument::Slot& slot)
{
    static const juce::String none;
    switch (slot.kind)
    {
        case DrumKind::hihat: return slot.hihatGrain;
        case DrumKind::snare: return slot.snareGrain;
        case DrumKind::cymbal: return slot.cymbalGrain;
        default: return none;
    }
}

void writeSequencerCells (juce::XmlElement& root, const SequencerData& seq)
{
    auto* element = root.createNewChildElement ("sequencerDataElement");
    for (int k = 0; k < SequencerData::numCells; ++k)
    {
        const auto& cell = seq.cells[(size_t) k];
        if (! cell.trigger.load())
            continue;
        element->createNewChildElement ("sequencerData_trig_" + juce::String (k))->addTextElement ("y");
        if (cell.open.load())
            element->createNewChildElement ("sequencerData_open_" + juce::String (k))->addTextElement ("y");
    }
}

void writeCurvePoints (juce::XmlElement& root, const PointArray& points, int slot, const juce::String& name)
{
    auto* element = root.createNewChildElement (name + "_" + juce::String (slot));
    for (size_t n = 0; n < points.size(); ++n)
        if (points[n] != 0.0)
            element->createNewChildElement ("splineData_" + juce::String ((int) n))->setAttribute ("value", formatStateNumber (points[n]));
}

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
} // namespace

void writePluginState (VemoMavikAudioProcessor& processor, juce::MemoryBlock& destData)
{
    juce::XmlElement root ("Mavik");
    root.setAttribute ("data_version", 1);

    auto& params = processor.parameters();
    for (int i = 0; i < numParameters; ++i)
        root.setAttribute ("param_" + juce::String (i), formatStateNumber (params[(size_t) i]));

    auto& kit = processor.kit();
    auto& engine = processor.engine();
    for (int i = 0; i < numPlayableSlots; ++i)
    {
        const DrumKind kind = kit.kindOf (i);
        root.setAttribute ("drum_slot_" + juce::String (i) + "_type", toInt (kind));

        const auto& slot = engine.slot (i);
        if (kind == DrumKind::kick)
        {
            SoundRef thump;
            if (const auto player = slot.kickThumpPlayer())
                thump = player->currentThump();
            root.setAttribute (slotKey ("param_thump_name_", i), thump.name);
            root.setAttribute (slotKey ("param_thump_path_", i), thump.path);
            const auto& last = processor.lastOpenedThumpFileOrDir;
            root.setAttribute ("lastOpenedThumpFileOrDir", thump.path.isNotEmpty() && last.isNotEmpty() ? last : juce::String());
        }
        else if (const char* prefix = grainKeyPrefix (kind))
        {
            const auto grains = slot.leadGrainCloud();
            root.setAttribute (slotKey (prefix, i), grains != nullptr ? grains->currentRecord().name : juce::String());
        }
        else if (const auto source = slot.sampleSource(); kind == DrumKind::sample && source != nullptr)
        {
            // The sample's bytes travel with the state, so a project still plays
            // after the file is gone; but only bytes that decode as audio, so a
            // path can never carry another file's contents into a saved state.
            const auto& record = source->record();
            if (record.hasData() && decodeWav (record, 16))
                root.setAttribute (slotKey ("param_thump_data_sample_", i), juce::Base64::toBase64 (record.data, (size_t) record.size));
            else if (! record.hasData() && juce::File::isAbsolutePath (record.path) && isRegularFile (record.path))
            {
                juce::MemoryBlock bytes;
                if (juce::File (record.path).getSize() <= maximumEmbeddedSampleBytes && juce::File (record.path).loadFileAsData (bytes)
                    && decodeWav (SoundRef::withOwnedData ({}, bytes, {}), 16))
                    root.setAttribute (slotKey ("param_thump_data_sample_", i), juce::Base64::toBase64 (bytes.getData(), bytes.getSize()));
            }
            if (record.path.isNotEmpty())
                root.setAttribute (slotKey ("param_thump_path_sample_", i), record.path);
        }
    }

    for (int i = 0; i < numPlayableSlots; ++i)
    {
        const auto& slot = engine.slot (i);
        const auto source = slot.sampleSource();
        const auto curves = slot.flexCurves();
        if (kit.kindOf (i) == DrumKind::sample && source != nullptr)
            writeCurvePoints (root, source->points, i, "sampleSplineEnvelopeElement");
        else if (kit.kindOf (i) == DrumKind::flex && curves != nullptr)
        {
            writeCurvePoints (root, curves->ampPoints, i, "ampSplineEnvelopeElement");
            writeCurvePoints (root, curves->pitchPoints, i, "pitchSplineEnvelopeElement");
        }
    }

    for (int j = 0; j < numEngineSlots; ++j)
        root.setAttribute ("instrument_buffer_to_group_" + juce::String (j), engine.slotBus (j).group.load());

    auto& seq = processor.sequencer();
    root.setAttribute ("sequencerMode", seq.sequencerOn.load() ? 1 : 0);
    root.setAttribute ("sequencerShuffle", formatStateNumber (seq.shuffle.load()));

    writeSequencerCells (root, seq);

    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    const auto text = root.toString (format);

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
        switch (saved.kind)
        {
            case DrumKind::kick:
                if (const auto player = slot.kickThumpPlayer())
                    loadKickThump (*player, saved, lastOpenedExists);
                break;
            case DrumKind::hihat:
            case DrumKind::snare:
            case DrumKind::cymbal:
                if (const auto grains = slot.leadGrainCloud(); grains != nullptr && grainName (saved).isNotEmpty())
                    grains->loadByName (grainName (saved));
                break;
            case DrumKind::sample:
                if (const auto source = slot.sampleSource())
                    loadSample (*source, saved);
                break;
            case DrumKind::flex:
                if (const auto curves = slot.flexCurves())
                {
                    if (saved.ampCurve != nullptr)
                        curves->ampPoints = *saved.ampCurve;
                    if (saved.pitchCurve != nullptr)
                        curves->pitchPoints = *saved.pitchCurve;
                    curves->update();
                }
                break;
            case DrumKind::tom:
            case DrumKind::empty:
            default: break;
        }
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
