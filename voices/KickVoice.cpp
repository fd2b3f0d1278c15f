#include "voices/KickVoice.h"

#include "core/ParameterSheet.h"
#include "core/ParameterUnits.h"
#include "dsp/BufferMix.h"
#include "dsp/NoteSnap.h"

namespace mavik
{
namespace
{
float local (const ParamValue* p, int index) noexcept { return (float) p[index]; }
} // namespace

KickVoice::KickVoice (int slot, ParamValue* all, std::shared_ptr<ThumpPlayer> player)
    : BaseVoice (slot, all), thumpPlayer (std::move (player))
{
    setVoiceName ("boltovoice_" + juce::String (slot));
    distortion.setAmount (local (params, KickParam::dist));
}

std::shared_ptr<ThumpPlayer> KickVoice::getThumpPlayer() const { return thumpPlayer; }

void KickVoice::writeDefaults (ParamValue* params, int slotIndex) { writeParameterDefaults (DrumKind::kick, params, slotIndex); }

void KickVoice::setDefaultParameters()
{
    if (params == nullptr)
        return;
    writeDefaults (params, slotIndex);
    if (thumpPlayer != nullptr)
        thumpPlayer->loadByName ("kick_16");
}

void KickVoice::releaseVoiceResources()
{
    const juce::ScopedLock sl (lock);
    thumpPlayer.reset();
}

void KickVoice::sampleRateChanged()
{
    // The buffer's maker may be rendering on its worker right now.
    const juce::ScopedLock sl (lock);
    distortion.reconfigure();
    // Converting the thump allocates; from the audio thread the engine's timer does it.
    if (thumpPlayer != nullptr && ! EventHub::isCurrentThreadRealtime())
        thumpPlayer->rateChanged();
}

void KickVoice::startNote (int, float velocity, juce::SynthesiserSound*, int)
{
    const juce::ScopedLock sl (lock);
    ended = false;
    fade.restart();
    // Every hit draws the same noise, so a live hit and the pre-rendered one agree.
    noiseSeed = 22222u;
    rate = ProcessWide::sampleRate.load();
    const float kSlow = onePoleCoefficient (ParamUnits::kickGlideSlowHz), kFast = onePoleCoefficient (ParamUnits::kickGlideFastHz);
    const float kA = onePoleCoefficient (ParamUnits::kickNoiseShortestHz), kB = onePoleCoefficient (ParamUnits::kickNoiseLongestHz);

    gain = velocityGain (velocity, allParams);
    eq.reset();

    bodyPhase = subPhase = ParamUnits::kickClickCycles (local (params, KickParam::click));
    const float lowEq = local (params, KickParam::lowEq), midEq = local (params, KickParam::midEq),
                highEq = local (params, KickParam::highEq);
    eqMakeup = std::max ({ lowEq, midEq, 0.9f * highEq }) <= 0.5f
        ? 1.0f
        : 1.0f - (std::max ({ 1.35f * lowEq, 1.05f * midEq, highEq }) - 0.5f) * 0.5f;

    level = target = 0.93f;
    noiseLp1 = noiseLp2 = 0.0f;
    noiseAmp = noiseAmpSmooth = ParamUnits::kickNoiseLevel (local (params, KickParam::noiseVolume));
    noiseDecayK = ParamUnits::kickNoiseDecayCoefficient (local (params, KickParam::noiseLength), kA, kB);
    noiseColorK = onePoleCoefficient (ParamUnits::noiseColourHz (local (params, KickParam::noiseColor)));

    const float startIncrement = ParamUnits::kickStartPitchHz (local (params, KickParam::startPitch)) / rate;
    increment = glide1 = glide3a = glide3b = glide3c = startIncrement;

    const float t = local (params, KickParam::time);
    decayStep = ParamUnits::kickFallPerSecond (t) / rate;
    levelK = 0.01f;
    hold = (int) ParamUnits::kickHoldSamples (t, rate);

    endIncrement = ParamUnits::kickEndPitchHz (local (params, KickParam::endPitch)) / rate;
    if (local (params, KickParam::lockToNote) != 0.0f)
        endIncrement = (float) snapIncrementUpToNote (endIncrement);

    const float speed = local (params, KickParam::pitchSpeed);
    glideK = ParamUnits::kickGlideCoefficient (speed, kSlow, kFast);
    glideK3 = (2.0f * std::sqrt (local (params, KickParam::pitchShape)) + 1.0f) * glideK;

    thumpSeconds = ParamUnits::thumpLengthSeconds (local (params, KickParam::thumpLength));
    if (thumpPlayer != nullptr)
        thumpPlayer->start();

    peakLimiter.reset();
    driveLimiter.reset();
    duckPhase = 0.0f;

    modOn = (local (params, KickParam::subMix) > 0.0f || local (params, KickParam::phaseMod) > 0.0f)
        && local (params, KickParam::bodyType) > 0.0f;
    const float e = local (params, KickParam::envelope);
    const float holdForEnv = (float) std::max (hold, 1);
    if (e == 0.5f || ! modOn)
    {
        modEnv = 1.0f;
        modEnvStep = 0.0f;
        modEnvMin = 0.0f;
    }
    else if (e < 0.5f)
    {
        modEnv = modEnvMin = std::pow (2.0f * e, 4.0f);
        modEnvStep = 2.0f / holdForEnv / ((1.0f - 2.0f * e) * 8.0f);
    }
    else
    {
        modEnv = 1.0f;
        modEnvMin = 0.0f;
        modEnvStep = -2.0f * (2.0f * e - 1.0f) / holdForEnv;
    }

    distortion.setAmount (local (params, KickParam::dist));
}

void KickVoice::stopNote (float, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);
    if (allowTailOff)
    {
        // Faded as a pre-rendered hit is, so a roll sounds the same whichever plays it.
        fade.request();
        return;
    }
    level = target = 0.0f;
    hold = 0;
    clearCurrentNote();
}

bool KickVoice::endsOnNextTailOff() const
{
    const juce::ScopedLock sl (lock);
    return fade.nextRequestEnds();
}

float KickVoice::nextNoise() noexcept
{
    // Any uniform integer 0..32767 serves; a small LCG keeps it allocation-free.
    noiseSeed = noiseSeed * 1103515245u + 12345u;
    return (float) ((noiseSeed >> 16) & 0x7fff);
}

void KickVoice::renderNextBlock (juce::AudioBuffer<float>& out, int start, int count)
{
    if (count <= 0)
        return;
    const juce::ScopedLock sl (lock);
    if (thumpPlayer == nullptr || ! isVoiceActive())
        return;

    // The scratch blocks hold maxBlock samples; a longer block is rendered in pieces,
    // which the causal chain makes the same as one piece.
    for (int done = 0; done < count && ! ended; done += maxBlock)
        renderPiece (out, start + done, std::min (maxBlock, count - done));
    if (ended)
        clearCurrentNote();
}

void KickVoice::renderPiece (juce::AudioBuffer<float>& out, int start, int count) noexcept
{
    std::fill (thump.begin(), thump.begin() + count, 0.0f);
    const bool thumpWasOver = thumpPlayer->isFinished();
    const int thumpWritten = thumpPlayer->render (thump.data(), count);
    // From this sample on the thump is silent (the end of the hit may come then).
    const int thumpOverFrom = thumpWasOver ? 0 : (thumpPlayer->isFinished() ? thumpWritten : count);
    int length = count;

    const float duckIncrement = pi / (rate * thumpSeconds);
    const float sign = local (params, KickParam::invertPhase) > 0.0f ? -1.0f : 1.0f;
    const float thumpVol = local (params, KickParam::thumpVolume);
    const float pitchShape = local (params, KickParam::pitchShape);
    const float phaseMod = local (params, KickParam::phaseMod);
    const float subMix = local (params, KickParam::subMix);
    const float subRatio = 1.0f / (2.0f - local (params, KickParam::tune));
    const bool singleGlide = modOn && pitchShape == 0.0f;

    // Near its end the body's pitch sinks by a fixed number of hertz per second:
    // per sample, in steps of the increment, that scales with the square of the
    // rate's ratio to 44.1 kHz (exactly the kick's old step there).
    const float ratio = 44100.0f / rate;
    const float drift = rate == 44100.0f ? 0.00000005f : 0.00000005f * ratio * ratio;
    for (int i = 0; i < count; ++i)
    {
        if (target < 0.2f)
            endIncrement = std::max (0.0f, endIncrement - drift);

        if (singleGlide)
        {
            increment += (endIncrement - increment) * glideK;
        }
        else
        {
            glide1 += (endIncrement - glide1) * glideK;
            glide3a += (endIncrement - glide3a) * glideK3;
            glide3b += (glide3a - glide3b) * glideK3;
            glide3c += (glide3b - glide3c) * glideK3;
            increment = (1.0f - pitchShape) * glide1 + pitchShape * glide3c;
        }

        const float subSine = modOn ? std::sin (twoPi * subPhase) : 0.0f;
        const float fm = modOn ? 1.0f + subSine * phaseMod * modEnv : 1.0f;
        bodyPhase += fm * increment;
        if (bodyPhase >= 1.0f)
            bodyPhase -= 1.0f;

        modEnv = juce::jlimit (modEnvMin, 1.0f, modEnv + modEnvStep);
        subPhase += increment * subRatio;
        if (subPhase >= 1.0f)
            subPhase -= 1.0f;

        hold = hold > 0 ? hold - 1 : 0;
        if (hold < 1 && target > 0.0f)
            target = std::max (0.0f, target - decayStep);
        level += (target - level) * levelK;
        // The hit ends on the sample its body has faded out, whatever the block
        // size, so that renders in any blocks are the same.
        if (target == 0.0f && level < 0.00001f && i >= thumpOverFrom)
        {
            ended = true;
            length = i;
            break;
        }

        float g = level;
        if (duckPhase < pi)
        {
            g = level - (0.5f * std::cos (duckPhase) + 0.5f) * thumpVol;
            duckPhase += duckIncrement;
        }

        const float sub = modOn ? std::sin (twoPi * subPhase) * subMix * modEnv * 0.5f : 0.0f;
        float x = (std::sin (twoPi * bodyPhase) + sub) * sign * g * eqMakeup + thump[(size_t) i];

        noiseAmp *= 1.0f - noiseDecayK;
        noiseAmpSmooth += (noiseAmp - noiseAmpSmooth) * noiseDecayK;
        noiseColorK *= 1.0f - 0.8f * noiseDecayK;
        const float u = nextNoise() / 8191.75f - 2.0f;
        const float n = u / (std::abs (u) + 1.0f) * noiseAmpSmooth;
        noiseLp1 += (n - noiseLp1) * noiseColorK;
        noiseLp2 += (noiseLp1 - noiseLp2) * noiseColorK;
        const float b = 5.0f * (noiseLp1 - noiseLp2);
        x += b / (std::abs (b) + 1.0f) * eqMakeup * level;

        mono[(size_t) i] = 0.5f * x;
    }

    // The chain after the oscillators runs stage by stage over the block; each stage
    // is causal, so this equals running the chain sample by sample.
    count = length;
    eq.process (mono.data(), count, local (params, KickParam::lowEq), local (params, KickParam::midEq), local (params, KickParam::highEq));
    for (int i = 0; i < count; ++i)
        mono[(size_t) i] = driveLimiter.process (2.0f * mono[(size_t) i]);
    distortion.process (mono.data(), count, local (params, KickParam::distType));
    for (int i = 0; i < count; ++i)
        mono[(size_t) i] = peakLimiter.process (mono[(size_t) i]) * gain;
    if (fade.fading())
    {
        for (int i = 0; i < count; ++i)
        {
            mono[(size_t) i] *= fade.advance();
            if (fade.over())
            {
                ended = true;
                count = i + 1;
                break;
            }
        }
    }

    addInto (out, 0, start, mono.data(), count);
    if (out.getNumChannels() > 1)
        addInto (out, 1, start, mono.data(), count);
}

} // namespace mavik
