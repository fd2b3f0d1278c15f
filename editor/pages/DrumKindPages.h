#pragma once

#include "editor/pages/DrumPage.h"

namespace mavik
{

/** The tom's page: body, pitch with its note name, noise and distortion. */
class TomPage : public DrumPage
{
public:
    TomPage (const PageContext& context, int slot);
};

/** The snare's page: the tom's body, the grain layer, noise and rattle, EQ and claps. */
class SnarePage : public DrumPage
{
public:
    SnarePage (const PageContext& context, int slot);
    void pageAction() override { openGrainFile(); }

protected:
    SharedSoundList grainSounds() const override;
};

/** The hi-hat's page: the grain layer with its open and closed decays, the
    oscillator bank and the noise. */
class HiHatPage : public DrumPage
{
public:
    HiHatPage (const PageContext& context, int slot);
    void pageAction() override { openGrainFile(); }

protected:
    HiHatPage (const PageContext& context, int slot, DrumKind kind, const juce::String& name, const juce::String& greeting);
    SharedSoundList grainSounds() const override;
};

/** The cymbal's page: the hi-hat's, with one decay. */
class CymbalPage : public HiHatPage
{
public:
    CymbalPage (const PageContext& context, int slot);

protected:
    SharedSoundList grainSounds() const override;
    /** Only while the slot still holds a cymbal: a page left over from a kind
        change must not feed another drum. */
    void grainChosen() override;
};

} // namespace mavik
