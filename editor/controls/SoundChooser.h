#pragma once

#include "editor/controls/ChoiceBox.h"
#include "samples/ThumpChooserModel.h"

namespace mavik
{

/** A choice over a list of sounds (embedded ones and the user's files): the kick's
    thump, the grain of hats, snares and cymbals, the sample player's sample. It
    holds no parameter; the page hears of a choice through onSoundChosen. */
class SoundChooser : public ChoiceBox
{
public:
    SoundChooser (const juce::String& name, juce::Font font, std::shared_ptr<EventHub> hub, const SoundList& sounds);

    [[nodiscard]] SoundRef selected() const { return model.selected(); }
    [[nodiscard]] const ThumpChooserModel& getModel() const noexcept { return model; }

    /** Adds a file or a folder's WAV files; false when the path holds nothing to add. */
    bool addFileOrFolder (const juce::String& path);
    bool selectByName (const juce::String& name);
    void selectByPath (const juce::String& path);
    /** The selected sound could not be loaded: it is no longer listed and the box
        names `playing`, the sound still in use (nothing when that is invalid). */
    void refuseSelected (const SoundRef& playing);

    std::function<void (SoundChooser&)> onSoundChosen;

protected:
    void valueChanged() override;

private:
    void syncFromModel();

    ThumpChooserModel model;
};

} // namespace mavik
