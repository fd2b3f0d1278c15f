#include "plugin/PluginState.h"

#include "core/DrumKind.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "samples/GrainCloud.h"
#include "samples/SampleSource.h"
#include "samples/ThumpPlayer.h"
#include "voices/FlexVoice.h"

#include <cmath>
#include <cstring>

namespace mavik
{
namespace
{
juce::String slotKey (const char* prefix, int slot)
{
    return juce::String (prefix) + juce::String (slot);
}

/** The integer after the last "_" of a tag, or -1 when it does not end in one. */
int suffixNumber (const juce::String& tag)
{
    const auto digits = tag.fromLastOccurrenceOf ("_", false, false);
    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return -1;
    return digits.getIntValue();
}

std::shared_ptr<GrainCloud> firstGrainBuffer (DrumSlot& slot)
{
    auto& grains = slot.sharedGrains();
    return grains.empty() ? nullptr : grains.front();
}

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

void readSequencerCells (const juce::XmlElement& root, SequencerData& seq)
{
    if (const auto* element = root.getChildByName ("sequencerDataElement"))
    {
        for (auto& cell : seq.cells)
        {
            cell.trigger = false;
            cell.open = false;
        }
        for (const auto* child : element->getChildIterator())
        {
            const auto tag = child->getTagName();
            const int k = suffixNumber (tag);
            if (k < 0 || k >= SequencerData::numCells)
                continue;
            if (tag.contains ("trig"))
                seq.cells[(size_t) k].trigger = true;
            else if (tag.contains ("open"))
                seq.cells[(size_t) k].open = true;
        }
        return;
    }
    // An older form kept the cells as attributes of the root.
    if (root.hasAttribute ("sequencerData_trig_1"))
    {
        for (int k = 0; k < SequencerData::numCells; ++k)
        {
            const auto trig = "sequencerData_trig_" + juce::String (k);
            if (! root.hasAttribute (trig))
                continue;
            seq.cells[(size_t) k].trigger = root.getBoolAttribute (trig);
            seq.cells[(size_t) k].open = root.getBoolAttribute ("sequencerData_open_" + juce::String (k));
        }
    }
}

/** Standard Base64 (RFC 4648); decoding stops at the first character outside the
    alphabet and keeps what was decoded up to there. */
juce::MemoryBlock decodeBase64Leniently (const juce::String& text)
{
    juce::MemoryBlock out;
    juce::MemoryOutputStream stream (out, false);
    uint32_t bits = 0;
    int held = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        int v;
        if (c >= 'A' && c <= 'Z')
            v = (int) (c - 'A');
        else if (c >= 'a' && c <= 'z')
            v = (int) (c - 'a') + 26;
        else if (c >= '0' && c <= '9')
            v = (int) (c - '0') + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '\n' || c == '\r' || c == ' ')
            continue;
        else
            break; // padding or garbage: the rest is not data
        bits = (bits << 6) | (uint32_t) v;
        held += 6;
        if (held >= 8)
        {
            held -= 8;
            stream.writeByte ((char) ((bits >> held) & 0xff));
        }
    }
    stream.flush();
    return out;
}

void writeCurvePoints (juce::XmlElement& root, const PointArray& points, int slot, const juce::String& name)
{
    auto* element = root.createNewChildElement (name + "_" + juce::String (slot));
    for (size_t n = 0; n < points.size(); ++n)
        if (points[n] != 0.0)
            element->createNewChildElement ("splineData_" + juce::String ((int) n))->setAttribute ("value", formatStateNumber (points[n]));
}

void readCurvePoints (const juce::XmlElement& element, PointArray& points)
{
    points.fill (0.0);
    for (const auto* child : element.getChildIterator())
    {
        const int n = suffixNumber (child->getTagName());
        if (n < 0 || n >= (int) points.size())
            continue;
        const double v = child->getDoubleAttribute ("value", 0.0);
        points[(size_t) n] = std::isfinite (v) ? v : 0.0;
    }
}

bool existingFileOrFolder (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).exists();
}
} // namespace

juce::String formatStateNumber (double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.20g", value);
    return juce::String (text);
}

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

        auto& slot = engine.slot (i);
        const juce::ScopedLock bl (slot.buildLock);
        if (kind == DrumKind::kick)
        {
            SoundRef thump;
            if (const auto& parts = slot.kickParts(); parts != nullptr && parts->thumpPlayer != nullptr)
                thump = parts->thumpPlayer->currentThump();
            root.setAttribute (slotKey ("param_thump_name_", i), thump.name);
            root.setAttribute (slotKey ("param_thump_path_", i), thump.path);
            const auto& last = processor.lastOpenedThumpFileOrDir;
            root.setAttribute ("lastOpenedThumpFileOrDir", thump.path.isNotEmpty() && last.isNotEmpty() ? last : juce::String());
        }
        else if (const char* prefix = grainKeyPrefix (kind))
        {
            const auto grains = firstGrainBuffer (slot);
            root.setAttribute (slotKey (prefix, i), grains != nullptr ? grains->currentRecord().name : juce::String());
        }
        else if (kind == DrumKind::sample && slot.sampleSource() != nullptr)
        {
            // The sample's bytes travel with the state, so a project still plays
            // after the file is gone.
            const auto& record = slot.sampleSource()->record();
            if (record.hasData())
                root.setAttribute (slotKey ("param_thump_data_sample_", i), juce::Base64::toBase64 (record.data, (size_t) record.size));
            else if (record.path.isNotEmpty() && juce::File::isAbsolutePath (record.path) && juce::File (record.path).existsAsFile())
            {
                juce::MemoryBlock bytes;
                if (juce::File (record.path).loadFileAsData (bytes))
                    root.setAttribute (slotKey ("param_thump_data_sample_", i), juce::Base64::toBase64 (bytes.getData(), bytes.getSize()));
            }
            if (record.path.isNotEmpty())
                root.setAttribute (slotKey ("param_thump_path_sample_", i), record.path);
        }
    }

    for (int i = 0; i < numPlayableSlots; ++i)
    {
        auto& slot = engine.slot (i);
        const juce::ScopedLock bl (slot.buildLock);
        if (kit.kindOf (i) == DrumKind::sample && slot.sampleSource() != nullptr)
            writeCurvePoints (root, slot.sampleSource()->points, i, "sampleSplineEnvelopeElement");
        else if (kit.kindOf (i) == DrumKind::flex && slot.flexCurves() != nullptr)
        {
            writeCurvePoints (root, slot.flexCurves()->ampPoints, i, "ampSplineEnvelopeElement");
            writeCurvePoints (root, slot.flexCurves()->pitchPoints, i, "pitchSplineEnvelopeElement");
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
    if (data == nullptr || sizeInBytes <= 0)
        return false;

    // The text ends at the first zero byte, as the host may hand over a terminated block.
    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) ::strnlen (bytes, (size_t) sizeInBytes);
    if (! juce::CharPointer_UTF8::isValidString (bytes, length))
        return false;

    // A truncated or damaged document is refused whole: loading what the lenient
    // parser salvages would zero every parameter it lost. The parser does not flag
    // a start tag cut off at the end, hence the last check.
    const auto text = juce::String::fromUTF8 (bytes, length);
    juce::XmlDocument document (text);
    const auto root = document.getDocumentElement();
    if (root == nullptr || document.getLastParseError().isNotEmpty() || ! text.trimEnd().endsWithChar ('>'))
        return false;

    auto& kit = processor.kit();
    auto& engine = processor.engine();
    auto& hub = *processor.hub();
    for (int slot = 0; slot < numPlayableSlots; ++slot)
    {
        kit.kinds[(size_t) slot] = drumKindFromInt (root->getIntAttribute ("drum_slot_" + juce::String (slot) + "_type", 0));
        engine.rebuildSlotIfBuilt (slot);
        engine.blockChanged (slot);
    }

    auto& params = processor.parameters();
    for (int i = 0; i < numParameters; ++i)
    {
        const auto name = "param_" + juce::String (i);
        if (root->hasAttribute (name))
        {
            // Values outside 0..1 (or not numbers) would reach the voices as they are.
            double value = root->getDoubleAttribute (name);
            value = std::isfinite (value) ? juce::jlimit (0.0, 1.0, value) : 0.0;
            params[(size_t) i] = value;
            processor.setParameterValue (i, (float) value);
        }
        else
        {
            params[(size_t) i] = 0.0;
        }
    }

    for (int i = 0; i < numPlayableSlots; ++i)
    {
        const DrumKind kind = kit.kindOf (i);
        auto& slot = engine.slot (i);
        if (kind == DrumKind::kick)
        {
            const auto name = root->getStringAttribute (slotKey ("param_thump_name_", i));
            const auto path = root->getStringAttribute (slotKey ("param_thump_path_", i));
            const auto last = root->getStringAttribute ("lastOpenedThumpFileOrDir");
            const bool lastExists = existingFileOrFolder (last);
            if (last.isNotEmpty() && lastExists)
                processor.lastOpenedThumpFileOrDir = last;

            std::shared_ptr<ThumpPlayer> player;
            {
                const juce::ScopedLock bl (slot.buildLock);
                if (const auto& parts = slot.kickParts(); parts != nullptr)
                    player = parts->thumpPlayer;
            }
            if (player != nullptr)
            {
                bool loaded = false;
                if (name.isNotEmpty())
                    loaded = player->loadByName (name);
                // A user's file is named after itself and is not in the library:
                // its path is what restores it.
                if (! loaded && path.isNotEmpty())
                    player->load (SoundRef ({}, nullptr, 0, path));
                engine.blockChanged (-1);
                hub.publish (Events::lookChanged, 1);
                hub.publish (Events::stateLoaded, 0);
                if (path.isNotEmpty() && last.isNotEmpty() && lastExists)
                    player->load (SoundRef ({}, nullptr, 0, path));
            }
        }
        else if (const char* prefix = grainKeyPrefix (kind))
        {
            const auto name = root->getStringAttribute (slotKey (prefix, i));
            std::shared_ptr<GrainCloud> grains;
            {
                const juce::ScopedLock bl (slot.buildLock);
                grains = firstGrainBuffer (slot);
            }
            if (grains != nullptr && name.isNotEmpty())
                grains->loadByName (name);
        }
        else if (kind == DrumKind::sample)
        {
            std::shared_ptr<SampleSource> source;
            {
                const juce::ScopedLock bl (slot.buildLock);
                source = slot.sampleSource();
            }
            if (source == nullptr)
                continue;
            const auto data = root->getStringAttribute (slotKey ("param_thump_data_sample_", i));
            const auto path = root->getStringAttribute (slotKey ("param_thump_path_sample_", i));
            if (const auto* element = root->getChildByName ("sampleSplineEnvelopeElement_" + juce::String (i)))
                readCurvePoints (*element, source->points);
            if (data.isNotEmpty())
            {
                source->loadSample (SoundRef::withOwnedData ({}, decodeBase64Leniently (data), path));
                const bool pathIsFile = path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
                if (source->rememberedFolder.isEmpty() && pathIsFile)
                    source->rememberedFolder = juce::File (path).getParentDirectory().getFullPathName();
            }
            else if (path.isNotEmpty())
            {
                source->loadSample (SoundRef ({}, nullptr, 0, path));
            }
            source->curveChanged();
        }
        else if (kind == DrumKind::flex)
        {
            std::shared_ptr<FlexCurves> curves;
            {
                const juce::ScopedLock bl (slot.buildLock);
                curves = slot.flexCurves();
            }
            if (curves == nullptr)
                continue;
            if (const auto* amp = root->getChildByName ("ampSplineEnvelopeElement_" + juce::String (i)))
                readCurvePoints (*amp, curves->ampPoints);
            if (const auto* pitch = root->getChildByName ("pitchSplineEnvelopeElement_" + juce::String (i)))
                readCurvePoints (*pitch, curves->pitchPoints);
            curves->update();
        }
    }

    for (int j = 0; j < numEngineSlots; ++j)
        engine.slotBus (j).group = root->getIntAttribute ("instrument_buffer_to_group_" + juce::String (j), 0) == 1 ? 1 : 0;

    auto& seq = processor.sequencer();
    seq.sequencerOn = root->getBoolAttribute ("sequencerMode", false);
    const double shuffle = root->getDoubleAttribute ("sequencerShuffle", 0.0);
    seq.shuffle = std::isfinite (shuffle) ? (float) juce::jlimit (0.0, 1.0, shuffle) : 0.0f;
    readSequencerCells (*root, seq);

    engine.computeNoteMap();
    hub.publish (Events::stateLoaded, 0);
    return true;
}

} // namespace mavik
