#include "voices/FlexVoice.h"

#include "core/ParameterSheet.h"
#include "core/ParameterUnits.h"
#include "dsp/BufferMix.h"

namespace mavik
{

FlexVoice::FlexVoice (int slot, ParamValue* all, std::shared_ptr<FlexCurves> c) : BaseVoice (slot, all), curves (std::move (c))
{
    setVoiceName ("flexvoice_" + juce::String (slot));
    for (auto& d : distortion)
        d.setAmount (0.0f);
    work.clear();
    // Catches curve edits made while the voice exists; unchanged curves cost a compare.
    startTimer (200);
}

FlexVoice::~FlexVoice() { stopTimer(); }

void FlexVoice::timerCallback()
{
    // The length knob may have moved (automation, a loaded state): follow it here,
    // off the audio thread, since a new length re-renders the tables.
    setLength (ParamUnits::flexLengthSeconds ((float) params[FlexParam::length]));
    if (curves == nullptr)
        return;
    // A new sample rate changes the length in samples (and the tables re-render).
    curves->lengthSamples =
        juce::jlimit (0, SplineEnvelope::capacity, (int) (ProcessWide::sampleRate.load() * curves->lengthSeconds.load()));
    curves->update();
}

void FlexVoice::setLength (float seconds)
{
    if (curves != nullptr)
        curves->setLength (seconds);
}

void FlexVoice::setDefaultParameters()
{
    writeDefaults (params);
    setLength (ParamUnits::flexLengthSeconds (0.5f));
}

void FlexVoice::writeDefaults (ParamValue* params) { writeParameterDefaults (DrumKind::flex, params, 0); }

void FlexVoice::releaseVoiceResources() { stopTimer(); }

void FlexVoice::sampleRateChanged()
{
    for (auto& d : distortion)
        d.reconfigure();
    tail.updateRates();
}

void FlexVoice::startNote (int, float velocity, juce::SynthesiserSound*, int)
{
    gain = velocityGain (velocity, allParams);
    tail.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        envelope[ch].restart();
        phase[ch] = 0.0f;
        distortion[ch].setAmount ((float) params[CurveDrumParam::dist]);
    }
    readPos = 0;
    // The page's length and pitch knobs are read at each hit as well.
    curves->pitchRange = ParamUnits::flexTopPitchHz ((double) params[FlexParam::pitch]);
    curves->ampEnvelope.takeOverRender();
    curves->pitchEnvelope.takeOverRender();
}

void FlexVoice::stopNote (float, bool allowTailOff)
{
    if (! tail.endsNow (allowTailOff))
        return;
    restartAll (envelope);
    clearCurrentNote();
}

void FlexVoice::renderNextBlock (juce::AudioBuffer<float>& out, int start, int count)
{
    if (! isVoiceActive() || count <= 0 || count > work.getNumSamples())
        return;
    const int length = std::min (curves->lengthSamples.load(), SplineEnvelope::capacity);
    if (length <= 0)
    {
        clearCurrentNote();
        return;
    }
    const float m = tail.multiplier (1.0f);
    int n = std::max (0, std::min (length - readPos, count));
    bool ends = length - readPos < count;

    const float* pitch = curves->pitchEnvelope.samples();
    const float* amp = curves->ampEnvelope.samples();
    const float step = curves->pitchRange.load() / ProcessWide::sampleRate.load (std::memory_order_relaxed);

    // Both channels carry the same content, so one is rendered and copied.
    float* w = work.getWritePointer (0);
    for (int j = 0; j < n; ++j)
    {
        phase[0] += pitch[readPos + j] * step;
        phase[0] -= std::floor (phase[0]);
        w[j] = std::sin (twoPi * phase[0]);
    }
    // A faded hit ends on its sample, whatever the block sizes.
    for (int j = 0; j < n; ++j)
    {
        envelope[0].advance (m);
        w[j] *= envelope[0].smooth * gain * amp[readPos + j];
        if (envelope[0].smooth <= 0.001f && gain * amp[readPos + j] > 0.05f)
        {
            n = j + 1;
            ends = true;
        }
    }
    // A curve that stops high would end the hit with a click.
    const int fadeLength = endFadeLength (length);
    if (std::abs (amp[length - 1]) > 0.0001f && readPos + n > length - fadeLength)
        for (int j = std::max (0, length - fadeLength - readPos); j < n; ++j)
            w[j] *= endFadeGain (length - readPos - j, fadeLength);
    readPos += n;
    curves->playPosition.store (ends ? -1.0f : (float) readPos / (float) length, std::memory_order_relaxed);

    eq[0].process (w, n, (float) params[CurveDrumParam::lowEq], (float) params[CurveDrumParam::midEq],
                   (float) params[CurveDrumParam::highEq]);
    distortion[0].process (w, n, (float) params[CurveDrumParam::distType]);
    for (int ch = 0; ch < std::min (2, out.getNumChannels()); ++ch)
        addInto (out, ch, start, w, n);

    if (ends)
        clearCurrentNote();
}

} // namespace mavik
