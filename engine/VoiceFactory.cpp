/*
 * Fills a drum slot with its voices and the sound sources they share, chosen by drum kind.
 * buildSlotVoices looks for a replacement builder in a mutex-guarded registry, falls back to the
 * built-in table, runs what it found, then lets the voices write their defaults and builds the
 * grain clouds last. Builders append to the slot's voice list and hand it the shared sources, so
 * the slot has to be cleared beforehand. Shared pointers keep a source alive for as long as the
 * slot or a voice holds it.
 */
#include "engine/VoiceFactory.h"

#include "core/DrumKind.h"
#include "core/ParameterSheet.h"
#include "engine/DrumSlot.h"
#include "samples/ThumpPlayer.h"
#include "samples/GrainCloud.h"
#include "samples/SoundLibrary.h"
#include "voices/KickVoice.h"
#include "samples/SampleSource.h"
#include "voices/HiHatVoice.h"
#include "voices/FlexVoice.h"
#include "voices/SamplePlayerVoice.h"
#include "voices/SnareVoice.h"
#include "voices/TomVoice.h"

#include <juce_events/juce_events.h>

#include <array>
#include <mutex>

namespace mavik
{
namespace
{
void buildEmpty (DrumSlot& slot) { slot.voiceList().push_back (std::make_shared<EmptyVoice> (slot.getIndex(), slot.getAllParams())); }

void buildKick (DrumSlot& slot)
{
    const int index = slot.getIndex();
    auto* all = slot.getAllParams();
    const auto& hub = slot.getHub();

    auto parts = std::make_unique<KickParts>();
    // This player leads: it feeds the buffer maker below, and the three live voices get players of
    // their own that follow it.
    parts->thumpPlayer = std::make_shared<ThumpPlayer> (all, hub, "_drumslot_thumpPlayer", index);
    for (int n = 0; n < 3; ++n)
    {
        auto player = std::make_shared<ThumpPlayer> (
            all, hub, "non buffered thumpPlayer for voice " + juce::String (index) + " nr " + juce::String (n), index);
        parts->thumpPlayer->addFollower (player);
        slot.voiceList().push_back (std::make_shared<KickVoice> (index, all, player));
    }

    parts->buffer = std::make_shared<KickBuffer> (hub);
    // The maker is kept in the parts and not pushed onto the voice list, so its defaults are set
    // here, before the first render is scheduled.
    parts->maker = std::make_shared<KickVoice> (index, all, parts->thumpPlayer);
    parts->maker->setVoiceName ("bufferVoiceMaker");
    parts->maker->setBufferMaker (true);
    parts->maker->setDefaultParameters();
    for (int n = 0; n < 3; ++n)
        parts->bufferVoices.push_back (std::make_shared<KickBufferVoice> (index, parts->buffer, all));

    // Points into the heap-allocated KickParts, so the address survives moving the unique_ptr into
    // the slot. It is valid only while those parts exist.
    auto* validFrom = &parts->validFrom;
    // Held weakly because the queued message may run after the hub has gone; lock() then gives
    // null and nothing is published.
    std::weak_ptr<EventHub> weakHub = hub;
    parts->thread = std::make_unique<KickRenderThread> (parts->buffer, parts->bufferVoices, parts->maker, [validFrom, weakHub] {
        *validFrom = juce::Time::currentTimeMillis() + 1000;
        // The waveform display redraws on the message thread.
        juce::MessageManager::callAsync ([weakHub] {
            if (auto h = weakHub.lock())
                h->publish (Events::kickWaveformUpdated, 0);
        });
    });
    parts->thread->scheduleRender();
    slot.setKickParts (std::move (parts));
}

void buildTom (DrumSlot& slot)
{
    // One scratch object serves all three voices, so what one voice writes there the others see.
    auto scratch = std::make_shared<TomVoice::Scratch>();
    for (int n = 0; n < 3; ++n)
        slot.voiceList().push_back (std::make_shared<TomVoice> (slot.getIndex(), slot.getAllParams(), scratch));
}

void buildSnare (DrumSlot& slot)
{
    // One grain cloud per voice; the first leads, so a sound chosen for the slot
    // (a page or a state names only the first) reaches all three.
    std::shared_ptr<GrainCloud> first;
    auto scratch = std::make_shared<TomVoice::Scratch>();
    for (int n = 0; n < 3; ++n)
    {
        // Each cloud starts with an empty SoundRef; a sound can be named by the defaults, which
        // run before the clouds are built.
        auto grains =
            std::make_shared<GrainCloud> (slot.getHub(), SoundRef(), false, GrainCloud::hatLength, GrainCloud::hatPositionStep, true);
        if (first == nullptr)
            first = grains;
        else
            first->addFollower (grains);
        slot.addGrainCloud (grains);
        slot.voiceList().push_back (std::make_shared<SnareVoice> (slot.getIndex(), slot.getAllParams(), grains, scratch));
    }
}

void buildHiHat (DrumSlot& slot)
{
    // Unlike the snare, the three voices share a single cloud and a single oscillator bank, so no
    // followers are needed.
    auto grains = std::make_shared<GrainCloud> (slot.getHub(), playerThumpByName ("hihatthump_hat3"), false, GrainCloud::hatLength,
                                                GrainCloud::hatPositionStep, true);
    auto bank = std::make_shared<MetalOscillatorBank> (slot.getParams());
    slot.addGrainCloud (grains);
    slot.setMetalBank (bank);
    for (int n = 0; n < 3; ++n)
        slot.voiceList().push_back (std::make_shared<HiHatVoice> (slot.getIndex(), slot.getAllParams(), grains, bank));
}

void buildCymbal (DrumSlot& slot)
{
    const auto cymbals = cymbalThumps();
    // Calling front() on an empty list is undefined, so an empty cymbal list gives the cloud an
    // empty SoundRef instead.
    auto grains = std::make_shared<GrainCloud> (slot.getHub(), cymbals->empty() ? SoundRef() : cymbals->front(), false,
                                                GrainCloud::cymbalLength, GrainCloud::cymbalPositionStep, true);
    auto bank = std::make_shared<MetalOscillatorBank> (slot.getParams());
    bank->setCymbalMode (true);
    slot.addGrainCloud (grains);
    slot.setMetalBank (bank);
    for (int n = 0; n < 3; ++n)
        slot.voiceList().push_back (std::make_shared<CymbalVoice> (slot.getIndex(), slot.getAllParams(), grains, bank));
}

void buildSample (DrumSlot& slot)
{
    auto source = std::make_shared<SampleSource>();
    slot.setSampleSource (source);
    for (int n = 0; n < 3; ++n)
        slot.voiceList().push_back (std::make_shared<SamplePlayerVoice> (slot.getIndex(), slot.getAllParams(), source));
}

void buildFlex (DrumSlot& slot)
{
    // The three voices share one pair of curve tables: they would render the same
    // points at the same length anyway.
    auto curves = std::make_shared<FlexCurves>();
    slot.setFlexCurves (curves);
    for (int n = 0; n < 3; ++n)
        slot.voiceList().push_back (std::make_shared<FlexVoice> (slot.getIndex(), slot.getAllParams(), curves));
}

/** The builder of each kind: its voices and the sources they share. */
struct KindBuild
{
    DrumKind kind;
    void (*build) (DrumSlot&);
};

// buildOf matches on the kind field, so the order of the rows is free. A kind without a row gets
// no built-in builder.
constexpr KindBuild kindBuilds[] = {
    { DrumKind::kick, buildKick },     { DrumKind::hihat, buildHiHat },   { DrumKind::tom, buildTom },   { DrumKind::snare, buildSnare },
    { DrumKind::cymbal, buildCymbal }, { DrumKind::sample, buildSample }, { DrumKind::flex, buildFlex }, { DrumKind::empty, buildEmpty },
};

const KindBuild* buildOf (DrumKind kind)
{
    for (const auto& k : kindBuilds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

struct Registry
{
    std::mutex lock;
    // Indexed by the kind's number. An empty entry means the built-in builder applies.
    std::array<SlotBuilder, numDrumKinds> overrides;
};

Registry& registry()
{
    // Created on first use, which makes setSlotBuilder usable even while other static objects are
    // still being constructed.
    static Registry r;
    return r;
}
} // namespace

void writeKindDefaults (DrumKind kind, ParamValue* slotParams, int slotIndex) { writeParameterDefaults (kind, slotParams, slotIndex); }

void setSlotBuilder (DrumKind kind, SlotBuilder builder)
{
    // Keeps the array index below in range: an unknown kind is ignored.
    if (! isKnownKind (kind))
        return;
    auto& r = registry();
    const std::lock_guard<std::mutex> g (r.lock);
    r.overrides[(size_t) toInt (kind)] = std::move (builder);
}

void buildSlotVoices (DrumSlot& slot, DrumKind kind)
{
    if (! isKnownKind (kind))
        return;

    // The builder is copied under the lock and run after its release. Run under the lock, a
    // builder that called setSlotBuilder would block on the mutex its own thread holds.
    SlotBuilder builder;
    {
        auto& r = registry();
        const std::lock_guard<std::mutex> g (r.lock);
        builder = r.overrides[(size_t) toInt (kind)];
    }
    if (! builder)
        if (const auto* k = buildOf (kind))
            builder = k->build;
    // Reached with neither a replacement nor a table row: the slot is left as it was, with no
    // defaults written.
    if (! builder)
        return;

    builder (slot);
    // Defaults may pick each cloud's sound; only then is anything built.
    for (auto& voice : slot.voiceList())
        voice->setDefaultParameters();
    slot.buildGrainClouds();
}

} // namespace mavik
