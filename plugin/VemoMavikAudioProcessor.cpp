#include "plugin/VemoMavikAudioProcessor.h"

#include "plugin/KitLibrary.h"

#include "core/ParameterIndices.h"
#include "plugin/HostParameter.h"
#include "plugin/OutputProtection.h"
#include "plugin/ParameterModel.h"
#include "plugin/PluginState.h"
#include "engine/MidiAppend.h"
#include "engine/VoiceFactory.h"
#include "core/ProcessWide.h"
#include "dsp/NoteTable.h"

#include <utility>

namespace mavik
{

juce::AudioProcessor::BusesProperties VemoMavikAudioProcessor::makeBuses()
{
    const auto stereo = juce::AudioChannelSet::stereo();
    auto buses = BusesProperties()
                     .withOutput ("Main stereo bus", stereo, true)
                     .withOutput ("group 1", stereo, true)
                     .withOutput ("group 2", stereo, true);
    for (int i = 1; i <= numPlayableSlots; ++i)
        buses = buses.withOutput ("drum " + juce::String (i), stereo, true);
    for (int i = 1; i <= 3; ++i)
        buses = buses.withOutput ("disabled" + juce::String (i), stereo, true);
    return buses;
}

VemoMavikAudioProcessor::VemoMavikAudioProcessor()
    : juce::AudioProcessor (makeBuses()), EventListener (std::make_shared<EventHub> ("eventAggregator"), "VemoMavikAudioProcessor")
{
    // 44100 until a host says otherwise, whatever other instances run at.
    getHub()->setClock (&rates);
    const ScopedInstanceClock instance (rates);
    kitDescription.setDefaults();
    pieceMidi.ensureSize (65536);

    const juce::ScopedLock sl (processorLock);
    protectGain[0] = protectGain[1] = 1.0f;
    NoteTable::fill();
    applyParameterDefaults (params);
    // The kit's own values from the start: a host (or a window opened before any
    // audio runs) sees the kit, and the first prepare, which builds the slots,
    // writes nothing new that the host would have to be told of.
    for (int slot = 0; slot < numEngineSlots; ++slot)
        writeKindDefaults (kitDescription.kindOf (slot), &params[(size_t) parameterIndex (slot, 0)], slot);

    hostParameters.reserve (numParameters);
    for (int i = 0; i < numParameters; ++i)
    {
        valuesHostKnows[(size_t) i] = (float) params[(size_t) i];
        auto* p = new HostParameter (*this, i);
        hostParameters.push_back (p);
        addParameter (p);
    }

    synth = std::make_shared<DrumEngine> (params, getHub(), *this, kitDescription, sequencerData);
    getHub()->subscribe (Events::drumKindChanged, this);
    synth->computeNoteMap();
    startTimer (100);
}

VemoMavikAudioProcessor::~VemoMavikAudioProcessor()
{
    finishFirstBuild();
    stopTimer();
    cancelPendingUpdate();
    const ScopedInstanceClock instance (rates);
    const juce::ScopedLock sl (processorLock);
    auto hubRef = getHub();
    synth.reset();
    detachFromHub();
    if (hubRef != nullptr)
    {
        hubRef->disable();
        hubRef->setClock (nullptr); // pages may keep the hub a little longer
    }
}

//==============================================================================
void VemoMavikAudioProcessor::beginFirstBuild (double sampleRate)
{
    if (firstBuild.joinable() || ! synth->awaitsFirstBuild() || ! (sampleRate >= 8000.0 && sampleRate <= 768000.0))
        return;
    try
    {
        firstBuild = std::thread ([this, sampleRate] {
            const ScopedInstanceClock instance (rates);
            // What prepareToPlay does first, at the rate it will be given.
            firstBuildChangedRate = (float) sampleRate != ProcessWide::sampleRate.load();
            ProcessWide::storeSampleRate (sampleRate);
            try
            {
                synth->rebuildPendingSlots();
            }
            catch (...)
            {
                // The slots still wait to be built; prepareToPlay builds them, and
                // meets whatever went wrong where it can report it.
            }
        });
    }
    catch (const std::system_error&)
    {
        // No thread to spare: prepareToPlay builds as it always did.
    }
}

void VemoMavikAudioProcessor::finishFirstBuild()
{
    if (firstBuild.joinable())
        firstBuild.join();
}

void VemoMavikAudioProcessor::prepareToPlay (double newRate, int)
{
    finishFirstBuild();
    const ScopedInstanceClock instance (rates);
    // The rate is this instance's alone: others in the process keep theirs. It is
    // in force before the slots are built, so they are built for it.
    const double hostRate = getSampleRate();
    const bool rateChanged = (float) hostRate != ProcessWide::sampleRate.load() || std::exchange (firstBuildChangedRate, false);
    ProcessWide::storeSampleRate (hostRate);

    synth->rebuildPendingSlots();
    synth->makeEchoResidentIfUsed();
    synth->restartHitCounts();
    // The slots just wrote their kinds' defaults. Hosts ignore parameter news
    // while they set up processing, so they hear of them from the message thread.
    triggerAsyncUpdate();

    if (rateChanged)
    {
        getHub()->publish (Events::sampleRateChanged, 0);
        getHub()->publish (Events::lookChanged, 1);
    }
    ProcessWide::storeSampleRate (newRate);
    synth->startKickBufferRenders();
}

void VemoMavikAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const ScopedInstanceClock instance (rates);
    juce::ScopedNoDenormals noDenormals;
    EventHub::markCurrentThreadRealtime();

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (getTotalNumInputChannels() == 0)
        buffer.clear(); // free when a host's buffer (LV2's is kept) is still clear from the last silent block
    else
        for (int ch = getTotalNumInputChannels(); ch < numChannels; ++ch)
            buffer.clear (ch, 0, numSamples);

    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            if (const auto bpm = position->getBpm())
                ProcessWide::hostBpm = *bpm;

    if (numSamples <= engineBlockSize)
    {
        synth->render (buffer, midi, numSamples);
    }
    else
    {
        // A host block longer than the engine works in is rendered as consecutive
        // pieces, each with the MIDI that falls into it, at its own sample offsets.
        const int channels = std::min (numChannels, pieceBuffer.getNumChannels());
        for (int start = 0; start < numSamples; start += engineBlockSize)
        {
            const int n = std::min (engineBlockSize, numSamples - start);
            pieceBuffer.setSize (channels, n, false, false, true);
            pieceBuffer.clear();
            pieceMidi.clear();
            appendMidiRange (pieceMidi, midi, start, n);
            synth->render (pieceBuffer, pieceMidi, n);
            for (int ch = 0; ch < channels; ++ch)
                buffer.copyFrom (ch, start, pieceBuffer, ch, 0, n);
        }
    }

    const bool mainSilent = numSamples <= engineBlockSize && synth->mainWasSilent();
    for (int ch = 0; ch < juce::jmin (2, numChannels); ++ch)
        if (! (mainSilent && protectionRestsOnSilence (protectGain[ch])))
            protectOutput (buffer.getWritePointer (ch), numSamples, protectGain[ch]);
}

bool VemoMavikAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (! layouts.inputBuses.isEmpty() && layouts.getMainInputChannels() != 0)
        return false;
    if (layouts.outputBuses.isEmpty())
        return false;
    const int mainChannels = layouts.getMainOutputChannels();
    return mainChannels == 2 || mainChannels == 32;
}

juce::AudioProcessorEditor* VemoMavikAudioProcessor::createEditor()
{
    finishFirstBuild();
    const ScopedInstanceClock instance (rates);
    const auto factory = editorFactory.load();
    return factory != nullptr ? factory (*this) : nullptr;
}

bool VemoMavikAudioProcessor::programsAreKits() const noexcept { return wrapperType == wrapperType_LV2; }

int VemoMavikAudioProcessor::getNumPrograms() { return programsAreKits() ? KitLibrary::size() : 1; }

const juce::String VemoMavikAudioProcessor::getProgramName (int index)
{
    return programsAreKits() ? KitLibrary::title (index) : juce::String ("current kit");
}

void VemoMavikAudioProcessor::setCurrentProgram (int index)
{
    finishFirstBuild();
    if (programsAreKits() && KitLibrary::load (*this, index))
        return;
    const ScopedInstanceClock instance (rates);
    synth->blockChanged (-1);
}

//==============================================================================
float VemoMavikAudioProcessor::getParameterValue (int index) const noexcept
{
    if (index < 0 || index >= numParameters)
        return 0.0f;
    return (float) params[(size_t) index];
}

void VemoMavikAudioProcessor::setParameterValue (int index, float value)
{
    const ScopedInstanceClock instance (rates);
    // Every value is 0..1 inside; whatever else a host, a script or a broken lane
    // sends is brought into that range, and a value that is not a number is ignored.
    if (index < 0 || index >= numParameters || std::isnan (value))
        return;
    value = juce::jlimit (0.0f, 1.0f, value);

    params[(size_t) index] = (double) value;

    if (localOf (index) >= SlotParam::firstMixLocal)
        synth->setMixGainsDirty();
    else
        synth->blockChanged (blockOf (index));

    getHub()->publishWithDepthLimit (Events::parameterChanged, index, 3);
}

float VemoMavikAudioProcessor::defaultValueOf (int index) const
{
    if (index < 0 || index >= numParameters)
        return 0.0f;
    const int block = blockOf (index);
    if (block < numEngineSlots)
    {
        // What a slot of its current kind starts with.
        std::array<ParamValue, parametersPerBlock> slot;
        for (auto& v : slot)
            v = 0.5;
        slot[SlotParam::stereo] = 0.01;
        writeKindDefaults (kitDescription.kindOf (block), slot.data(), block);
        return (float) slot[(size_t) localOf (index)];
    }
    static const auto initial = [] {
        auto values = std::make_unique<ParameterArray>();
        applyParameterDefaults (*values);
        return values;
    }();
    return (float) (*initial)[(size_t) index];
}

void VemoMavikAudioProcessor::setParameterNotifyingHostAt (int index, float value)
{
    const ScopedInstanceClock instance (rates);
    if (index < 0 || index >= numParameters)
        return;
    valuesHostKnows[(size_t) index] = value;
    hostParameters[(size_t) index]->setValueNotifyingHost (value);
}

void VemoMavikAudioProcessor::beginEditGesture (int index)
{
    if (index >= 0 && index < numParameters)
        hostParameters[(size_t) index]->beginChangeGesture();
}

void VemoMavikAudioProcessor::endEditGesture (int index)
{
    if (index >= 0 && index < numParameters)
        hostParameters[(size_t) index]->endChangeGesture();
}

void VemoMavikAudioProcessor::editParameterOnce (int index, float value)
{
    beginEditGesture (index);
    setParameterNotifyingHostAt (index, value);
    endEditGesture (index);
}

juce::String VemoMavikAudioProcessor::parameterName (int index) const { return mavik::parameterName (index, kitDescription); }

juce::String VemoMavikAudioProcessor::parameterTextAt (int index) const
{
    if (index < 0 || index >= numParameters)
        return {};
    return parameterText (params[(size_t) index]);
}

bool VemoMavikAudioProcessor::isParameterAutomatableAt (int index) const noexcept { return isParameterIndexAutomatable (index); }

//==============================================================================
void VemoMavikAudioProcessor::onEvent (int id, int)
{
    const ScopedInstanceClock instance (rates);
    if (id == Events::drumKindChanged)
    {
        synth->computeNoteMap();
        notifyHostOfChangedValues();
        // Slot names follow the kind; hosts that can re-read names are told so,
        // never from the audio thread.
        triggerAsyncUpdate();
    }
}

void VemoMavikAudioProcessor::ensureKitBuilt()
{
    finishFirstBuild();
    const ScopedInstanceClock instance (rates);
    if (! synth->awaitsFirstBuild())
        return;
    synth->rebuildPendingSlots();
    // Its kick buffers too, so that the kick page draws its hit.
    synth->startKickBufferRenders();
}

void VemoMavikAudioProcessor::changeSlotKind (int slot, DrumKind kind)
{
    const ScopedInstanceClock instance (rates);
    if (slot < 0 || slot >= numPlayableSlots)
        return;
    kitDescription.kinds[(size_t) slot] = kind;
    getHub()->publish (Events::drumKindChanged, slot);
}

void VemoMavikAudioProcessor::setParameterFromHost (int index, float value)
{
    const ScopedInstanceClock instance (rates);
    if (index < 0 || index >= numParameters || std::isnan (value))
        return;
    // What the host sent, not what was kept: a value brought into 0..1 differs, so
    // the host hears back the one in use.
    valuesHostKnows[(size_t) index] = value;
    setParameterValue (index, value);
    if (value != (float) params[(size_t) index])
        hostNeedsValues = true; // told from the timer: this may be the audio thread
}

void VemoMavikAudioProcessor::notifyHostOfChangedValues()
{
    // Hosts keep their own copy of parameter values (for automation lanes and
    // generic editors) and only learn of changes through their listeners.
    for (int i = 0; i < numParameters; ++i)
    {
        const auto value = (float) params[(size_t) i];
        if (valuesHostKnows[(size_t) i].exchange (value) != value)
            hostParameters[(size_t) i]->sendValueChangedMessageToListeners (value);
    }
}

void VemoMavikAudioProcessor::timerCallback()
{
    const ScopedInstanceClock instance (rates);
    if (hostNeedsValues.exchange (false))
        notifyHostOfChangedValues();
    if (auto hubRef = getHub())
        hubRef->deliverDeferred();
    synth->timerCallback();
}

void VemoMavikAudioProcessor::handleAsyncUpdate()
{
    const ScopedInstanceClock instance (rates);
    notifyHostOfChangedValues();
    updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));
}

//==============================================================================
void VemoMavikAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    finishFirstBuild();
    const ScopedInstanceClock instance (rates);
    synth->computeNoteMap();
    writePluginState (*this, destData);
}

void VemoMavikAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    finishFirstBuild();
    const ScopedInstanceClock instance (rates);
    synth->computeNoteMap();

    // Nothing a damaged state does may escape to the host, whose whole session
    // would go down with it.
    try
    {
        lastLoadOk = data != nullptr && sizeInBytes > 0 && readPluginState (*this, data, sizeInBytes);
    }
    catch (...)
    {
        lastLoadOk = false;
    }
    if (! lastLoadOk)
        return;
    // The steps kept would put back parts of the kit that is gone.
    editSurface.forgetHistory();
    // The host hears the loaded values now (VST3's wrapper ignores this while it
    // sets the state and re-reads them itself; LV2's passes them on). What is
    // still queued from before then finds nothing left to tell: it only ever
    // sends values that differ from what the host last heard, as they are then.
    notifyHostOfChangedValues();
    // Names follow the loaded kinds.
    triggerAsyncUpdate();
}

} // namespace mavik
