/*
 * Draws the editor's waveforms and play cursor, and saves a kick as a WAV file. The waveform views
 * read the engine's slot and turn its samples into a line through wavePath; refresh tells them
 * that the sound has changed. The kick and sample views fetch the sound in refresh itself, while
 * the thump view only marks its image stale and fetches in the next paint. Saving runs through an
 * asynchronous dialog that may outlive its view, guarded by a flag the whole process shares. The
 * cursor's timer stops when nothing moves and has to be woken from outside.
 */
#include "editor/WaveViews.h"

#include "core/ParameterIndices.h"
#include "core/ParameterUnits.h"
#include "editor/look/PopupMenus.h"
#include "engine/DrumEngine.h"
#include "plugin/VemoMavikAudioProcessor.h"
#include "samples/GrainCloud.h"
#include "samples/SampleSource.h"
#include "samples/ThumpPlayer.h"

#include <cmath>

namespace mavik
{
namespace
{
// The first two hex digits are the opacity: 0x64 is 100 of 255, so about 39 % covers what lies
// behind.
const juce::Colour waveBackground (0x64646464);
const juce::Colour waveGlow (0x40dcf0ff), waveLine (0xffdcf0ff), waveText (0x80dcf0ff);

/** One save dialog at a time in the whole process, and the folder last saved to. */
struct SaveDialogState
{
    std::atomic<bool> open { false };
    // Touched only between setting `open` and clearing it, so a single dialog uses it at a time.
    juce::String lastFolder;
};

SaveDialogState& saveDialog()
{
    static SaveDialogState state;
    return state;
}

void drawWaveFrame (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    g.setColour (waveBackground);
    g.fillRect (bounds);
    g.setColour (juce::Colours::black);
    g.drawRect (bounds, 1);
}

void strokeWave (juce::Graphics& g, const juce::Path& path, float glowWidth, juce::Colour glow)
{
    // The wide glow goes first, so that the thin line lies on top of it.
    g.setColour (glow);
    g.strokePath (path, juce::PathStrokeType (glowWidth));
    g.setColour (waveLine);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}
} // namespace

// Gives one point per pixel column, the mean of the samples that fall on it. Positive samples
// point downwards, since y grows that way: at height 100 a sample of 0.5 lands on y = 75. Without
// samples to average the line runs flat through the middle; a null pointer or a width below 1
// gives an empty path.
juce::Path wavePath (const float* samples, int numSamples, int width, int height, bool fadeWindow)
{
    juce::Path path;
    if (width < 1 || samples == nullptr)
        return path;
    // Samples per column. For 1000 samples on 400 pixels this is 2.5 and the span 3: column 3
    // averages samples 7 to 9 and column 4 starts at 10. With fewer samples than pixels the span
    // is 1 and a sample repeats over several columns.
    const double s = (double) numSamples / (double) width;
    const int span = (int) std::ceil (s);
    for (int i = 0; i < width; ++i)
    {
        float v = 0.0f;
        if (s > 0.0 && span > 0)
        {
            // Both limits keep the last columns inside the buffer, where the rounded-up span would
            // reach past its end.
            const int from = std::min ((int) (i * s), numSamples - 1);
            const int to = std::min (from + span, numSamples);
            double sum = 0.0;
            for (int k = from; k < to; ++k)
                sum += samples[k];
            v = to > from ? (float) (sum / (to - from)) : 0.0f;
        }
        // The fade is half a cosine: 1 at the left edge, 0.5 in the middle and close to 0 at the
        // right.
        const float k = fadeWindow ? 0.5f + 0.5f * std::cos (juce::MathConstants<float>::pi * (float) i / (float) width) : 1.0f;
        const juce::Point<float> p ((float) i, v * k * (float) height / 2.0f + (float) height / 2.0f);
        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    return path;
}

juce::Result writeWav16 (const juce::AudioBuffer<float>& audio, double rate, const juce::File& file)
{
    if (rate <= 0.0 || audio.getNumSamples() <= 0 || audio.getNumChannels() <= 0)
        return juce::Result::fail ("there is no rendered sound to save yet");
    if (file.isDirectory())
        return juce::Result::fail ("'" + file.getFullPathName() + "' is a folder");

    // The sound goes to a temporary file first and replaces the target only once it is complete,
    // so a failed write leaves an existing file as it was. The inner block ends before the swap,
    // so the stream is closed by then.
    juce::TemporaryFile temporary (file);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile(), 32768);
        if (! stream->openedOk())
            return juce::Result::fail ("cannot write in " + file.getParentDirectory().getFullPathName() + ": "
                                       + stream->getStatus().getErrorMessage());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), 16, {}, 0));
        // Without a writer the stream still belongs to the unique_ptr, which closes it on return.
        // It may be released only after this check.
        if (writer == nullptr)
            return juce::Result::fail ("cannot make a WAV file of this sound");
        auto* rawStream = stream.release(); // the writer owns it now
        const bool written = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        const bool flushed = writer->flush();
        // The status has to be read before the reset: the writer deletes its stream, and rawStream
        // points to nothing after that.
        const auto status = rawStream->getStatus();
        writer.reset();
        if (! written || ! flushed || status.failed())
            return juce::Result::fail ("writing " + file.getFileName() + " failed (the disk may be full)");
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace " + file.getFullPathName());
    return juce::Result::ok();
}

//==============================================================================
KickWaveView::KickWaveView (const juce::String& name, std::shared_ptr<EventHub> hub, VemoMavikAudioProcessor& p, int s)
    : Colorable ("MainWaveShower" + name, std::move (hub)), processor (p), slot (s)
{
}

// Clears the old hit first, so a slot without a kick buffer ends with rate 0. paint and saveTo
// both take that as nothing rendered.
void KickWaveView::refresh()
{
    hit.setSize (2, 0);
    rate = 0.0f;
    if (const auto buffer = processor.engine().slot (slot).kickBuffer())
    {
        auto snapshot = buffer->snapshot();
        hit = std::move (snapshot.audio);
        rate = snapshot.rate;
    }
    // Whole milliseconds, rounded down: 22050 samples at 44100 give 500.
    lengthMs = rate > 0.0f ? (int) ((double) hit.getNumSamples() * 1000.0 / (double) rate) : 0;
    pathStale = true;
    repaint();
}

void KickWaveView::paint (juce::Graphics& g)
{
    if (hidden || rate <= 0.0f || hit.getNumSamples() == 0)
        return;
    drawWaveFrame (g, getLocalBounds());
    // Averaging the whole hit is the costly part, so the path is kept between paints and rebuilt
    // when it is marked stale.
    if (pathStale)
    {
        path = wavePath (hit.getReadPointer (0), hit.getNumSamples(), getWidth(), getHeight());
        pathStale = false;
    }
    strokeWave (g, path, 2.5f, waveGlow);
    g.setColour (waveText);
    g.setFont (juce::Font (10.0f));
    g.drawText (juce::String (lengthMs) + "ms", getWidth() - 50, 5, 45, 10, juce::Justification::centredRight, false);
}

void KickWaveView::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown())
        showSaveMenu();
}

void KickWaveView::showSaveMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Save to WAV");
    // The answer comes after this method has returned, when the view may be gone; the SafePointer
    // is null by then.
    juce::Component::SafePointer<KickWaveView> safe (this);
    showMenuAtMouse (menu, *this, [safe] (int result) {
        if (safe != nullptr && result == 1)
            safe->saveAsWav();
    });
}

juce::Result KickWaveView::saveTo (const juce::File& file)
{
    // Fetches the sound again, so the file holds the kick as it is now and not as it was when the
    // dialog opened.
    refresh();
    if (rate <= 0.0f)
        return juce::Result::fail ("the kick has not been rendered yet: nothing was saved");
    return writeWav16 (hit, rate, file);
}

void KickWaveView::saveAsWav()
{
    auto& state = saveDialog();
    // exchange tests and sets in one step. From here on the callback must clear the flag, or no
    // view in the process could save again.
    if (state.open.exchange (true))
        return;
    juce::File start = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The remembered folder may have been removed since, in which case the home folder serves.
    if (state.lastFolder.isNotEmpty() && juce::File (state.lastFolder).isDirectory())
        start = juce::File (state.lastFolder);
    // The callback holds a share of the chooser, because destroying it would close the dialog.
    auto chooser = std::make_shared<juce::FileChooser> ("save as wav file", start, "*.wav");
    juce::Component::SafePointer<KickWaveView> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [safe, chooser] (const juce::FileChooser& fc) {
                              // The view may have been deleted meanwhile, so only the shared state
                              // and the SafePointer are used here.
                              auto& s = saveDialog();
                              const auto file = fc.getResult();
                              // An empty file means the dialog was cancelled.
                              if (file != juce::File())
                              {
                                  s.lastFolder = file.getParentDirectory().getFullPathName();
                                  if (safe != nullptr)
                                  {
                                      const auto result = safe->saveTo (file);
                                      if (result.failed() && safe->onMessage)
                                          safe->onMessage (result.getErrorMessage());
                                  }
                              }
                              // Reached after a cancel, a failed save and a deleted view alike.
                              s.open = false;
                          });
}

//==============================================================================
SampleWaveView::SampleWaveView (const juce::String& name, std::shared_ptr<EventHub> hub, VemoMavikAudioProcessor& p, int s)
    : Colorable ("MainWaveShower" + name, std::move (hub)), processor (p), slot (s)
{
    // Keeps the drawing as an image, so repainting something on top does not stroke the path
    // again. The repaint in refresh renews it.
    setBufferedToImage (true);
}

void SampleWaveView::refresh()
{
    length = 0;
    path.clear();
    if (auto source = processor.engine().slot (slot).sampleSource())
        if (auto baked = source->baked(); baked != nullptr && baked->length > 0 && baked->audio.getNumChannels() > 0)
        {
            length = baked->length;
            rate = processor.instanceSampleRate();
            // Made for the size the view has now, so the bounds must be set before refresh is
            // called.
            path = wavePath (baked->audio.getReadPointer (0), baked->length, getWidth(), getHeight());
        }
    repaint();
}

void SampleWaveView::paint (juce::Graphics& g)
{
    if (hidden)
        return;
    drawWaveFrame (g, getLocalBounds());
    // A length of 0 stands for no sample. Returning here also keeps the division by rate below to
    // the case where refresh has set it.
    if (length <= 0)
    {
        g.setColour (waveLine);
        g.setFont (juce::Font (13.0f));
        g.drawText ("Please load a sample", getLocalBounds(), juce::Justification::centred, false);
        return;
    }
    strokeWave (g, path, 2.5f, waveGlow);
    g.setColour (waveText);
    g.setFont (juce::Font (10.0f));
    g.drawText (juce::String ((int) ((double) length * 1000.0 / rate)) + "ms", getWidth() - 100, 5, 95, 10,
                juce::Justification::centredRight, false);
}

//==============================================================================
ThumpWaveView::ThumpWaveView (const juce::String& name, std::shared_ptr<EventHub> hub, VemoMavikAudioProcessor& p, int s)
    : Colorable ("ThumpWaveShower" + name, std::move (hub)), processor (p), slot (s)
{
}

void ThumpWaveView::refresh()
{
    stale = true;
    repaint();
}

// Returns the samples to draw with the seconds they are meant to cover, counted at 44100 a second.
// The vector is empty when the slot's kind has neither thump nor grain, or its sound is not there
// yet; paint then shows the bare frame.
std::pair<std::vector<float>, double> ThumpWaveView::sourceSamples() const
{
    const auto& drum = processor.engine().slot (slot);
    switch (soundOf (drum.getKind()))
    {
        case KindSound::thump:
        {
            // The span the thump plays: 1 to 71 ms as its length says.
            const double seconds =
                ParamUnits::thumpLengthSeconds ((float) processor.parameters()[(size_t) parameterIndex (slot, KickParam::thumpLength)]);
            if (const auto player = drum.kickThumpPlayer())
                return { player->filteredStart ((int) std::ceil (seconds * 44100.0)), seconds };
            return {};
        }
        case KindSound::grain:
        {
            constexpr double seconds = 0.071;
            if (const auto grains = drum.leadGrainCloud())
                if (const auto cloud = grains->cloud(); cloud != nullptr && cloud->getNumSamples() > 0)
                {
                    // 0.071 s are 3131 whole samples; a shorter cloud gives all it has.
                    const int n = std::min (cloud->getNumSamples(), (int) (seconds * 44100.0));
                    return { std::vector<float> (cloud->getReadPointer (0), cloud->getReadPointer (0) + n), seconds };
                }
            return {};
        }
        case KindSound::none:
        case KindSound::sample:
        case KindSound::curves:
        default: return {};
    }
}

void ThumpWaveView::paint (juce::Graphics& g)
{
    if (hidden || getWidth() <= 0 || getHeight() <= 0)
        return;
    // Drawn at the pixel density of the screen, so a scaled editor stays sharp.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = std::max (1, juce::roundToInt ((float) getWidth() * scale)),
              h = std::max (1, juce::roundToInt ((float) getHeight() * scale));
    // Comparing the pixel size as well as the flag renews the image after a resize or a move to a
    // screen of another density.
    if (stale || cached.getWidth() != w || cached.getHeight() != h)
    {
        cached = juce::Image (juce::Image::ARGB, w, h, true);
        juce::Graphics ig (cached);
        ig.setColour (waveBackground);
        ig.fillAll();
        ig.setColour (juce::Colours::black);
        ig.drawRect (0, 0, w, h, std::max (1, juce::roundToInt (scale)));
        const auto [samples, seconds] = sourceSamples();
        if (! samples.empty())
        {
            // A source shorter than its span is drawn with the samples it has, stretched over the
            // full width.
            const int span = std::min ((int) samples.size(), (int) std::ceil (seconds * 44100.0));
            const auto path = wavePath (samples.data(), span, w, h, fadeWindow);
            ig.setColour (juce::Colour (0x30dcf0ff));
            ig.strokePath (path, juce::PathStrokeType (2.5f * scale));
            ig.setColour (waveLine);
            ig.strokePath (path, juce::PathStrokeType (scale));
        }
        stale = false;
    }
    // The image has the screen's pixel count and is scaled back into the view's logical bounds.
    g.drawImage (cached, getLocalBounds().toFloat());
}

bool isOneWavFile (const juce::StringArray& files)
{
    // The path is checked first because juce::File expects an absolute one, and a drag can carry
    // other text.
    return files.size() == 1 && juce::File::isAbsolutePath (files[0]) && juce::File (files[0]).hasFileExtension ("wav;wave");
}

bool ThumpWaveView::isInterestedInFileDrag (const juce::StringArray& files) { return onFileDropped != nullptr && isOneWavFile (files); }

void ThumpWaveView::filesDropped (const juce::StringArray& files, int, int)
{
    if (onFileDropped != nullptr && isOneWavFile (files))
        onFileDropped (files[0]);
}

void ThumpWaveView::mouseDown (const juce::MouseEvent& e)
{
    // The event is translated into the owner's coordinates, so the owner handles it as if the
    // click had landed on itself.
    if (e.mods.isRightButtonDown() && owner != nullptr)
        owner->mouseDown (e.getEventRelativeTo (owner));
}

//==============================================================================
PlayPositionView::PlayPositionView (std::function<float()> p, bool background) : position (std::move (p)), drawBackground (background)
{
    // Lets clicks through to the view underneath.
    setInterceptsMouseClicks (false, false);
    startTimer (40);
}

// Polls about 25 times a second and repaints only on a change. After 26 unchanged polls in a row,
// roughly one second, the timer stops to save work. Without a position function the value is -1,
// which hides the cursor.
void PlayPositionView::timerCallback()
{
    const float now = position ? position() : -1.0f;
    if (now != shown)
    {
        shown = now;
        stillPolls = 0;
        repaint();
    }
    else if (++stillPolls > 25)
    {
        stopTimer();
    }
}

// Does nothing while the timer runs or the position is the one shown. Otherwise it restarts the
// polling and takes the first step at once, so the cursor does not wait 40 ms.
void PlayPositionView::wakeIfMoved()
{
    if (isTimerRunning() || (position ? position() : -1.0f) == shown)
        return;
    stillPolls = 0;
    startTimer (40);
    timerCallback();
}

void PlayPositionView::paint (juce::Graphics& g)
{
    if (drawBackground)
        drawWaveFrame (g, getLocalBounds());
    const float x = shown * (float) getWidth();
    // A negative position means nothing plays: the frame stays, the cursor is left out.
    if (shown < 0.0f)
        return;
    // The cursor is a five-pixel trail that ends at the position: at 0.5 of 200 pixels it fades in
    // from x = 95 to x = 100.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfffafafa), x, 0.0f, juce::Colour (0x00646464), x - 5.0f, 0.0f, false));
    g.fillRect (x - 5.0f, 0.0f, 5.0f, (float) getHeight());
}

} // namespace mavik
