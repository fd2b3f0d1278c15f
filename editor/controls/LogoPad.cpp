/*
 * Animates a text plate through a scale and a tilt that a timer moves back to rest. Mouse events
 * and noted hits only set starting values; `animate` then advances them at each tick and stops the
 * timer once the plate is still. The text is rendered into a cached image, so a moving frame costs
 * only a transformed image draw, and colour or size changes mark that image stale. Hits on a
 * resting plate wait in a flag until `checkWhileStill` starts the timer.
 */
#include "editor/controls/LogoPad.h"

#include <cmath>
#include <utility>

namespace mavik
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr const char* versionText = "2.3.0";
} // namespace

LogoPad::LogoPad (const juce::String& name, juce::Font nf, juce::Font vf, std::shared_ptr<EventHub> hub, int pad,
                  std::function<int (int)> slotFor)
    : Colorable (name, std::move (hub)), nameFont (std::move (nf)), versionFont (std::move (vf)), padIndex (pad),
      slotOfNote (std::move (slotFor))
{
}

LogoPad::~LogoPad() { stopTimer(); }

void LogoPad::refreshColours()
{
    imageStale = true;
    Colorable::refreshColours();
}

// Only raises a flag, so several hits before the next tick give one pulse. If the timer is already
// running, that tick picks the flag up by itself.
void LogoPad::noteHit (int note)
{
    if (slotOfNote && slotOfNote (note) == padIndex)
        pulsePending = true;
}

void LogoPad::checkWhileStill()
{
    if (pulsePending && ! isTimerRunning())
        startTimer (100);
}

void LogoPad::startAnimating()
{
    // A running timer keeps its interval: a press during a pulse that began at 100 ms goes on at
    // that pace.
    if (! isTimerRunning())
        startTimer (30);
}

void LogoPad::timerCallback()
{
    // Reads and clears the flag in one step. A pulse ends a spin, and `animate` runs in the same
    // tick, so the first scale painted is 0.6 * 1.075 + 0.4 = 1.045.
    if (std::exchange (pulsePending, false))
    {
        scale = 1.075;
        tilt = 0.0;
        spinning = false;
    }
    animate();
    // A still logo is not repainted: only a move the eye could see asks for a paint.
    if (std::abs (scale - paintedScale) > 1.0e-5 || std::abs (tilt - paintedTilt) > 1.0e-5)
    {
        paintedScale = scale;
        paintedTilt = tilt;
        repaint();
    }
}

void LogoPad::animate()
{
    bool finished;
    if (spinning)
    {
        // Speed falls by 2% a tick and drops below 0.0001 after about 456 ticks, near 14 seconds
        // at 30 ms. Both swings are weighted by its square, so they fade well before that. The
        // first tick after a press gives a scale of about 1.32.
        speed *= 0.98;
        phase1 = std::fmod (phase1 + 2.0 * std::pow (speed, 4.0), twoPi);
        phase2 = std::fmod (phase2 + speed / 2.0, twoPi);
        scale = 1.0 + 0.35 * speed * speed * std::sin (phase1);
        tilt = 0.2 * speed * speed * std::sin (phase2);
        finished = speed < 0.0001;
        if (finished)
            spinning = false;
    }
    else
    {
        // The two branches settle at different points. Above 1 the scale tends to 1: from 1.15 it
        // takes 16 ticks. Below 1 it tends to 0.41 / 0.43, about 0.953, so a held plate eases from
        // 0.7 to slightly small and the timer runs on until `mouseUp` lifts the scale above 1.
        scale = scale < 1.0 ? 0.57 * scale + 0.41 : 0.6 * scale + 0.4;
        tilt *= 0.8;
        finished = std::abs (scale - 1.0) < 0.00005;
    }
    // A still logo stops: hits are looked for by its page.
    if (finished)
    {
        // Where it was heading: the last hundred-thousandth is invisible, and a logo
        // at rest then stays exactly still.
        scale = 1.0;
        tilt = 0.0;
        stopTimer();
    }
}

void LogoPad::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w <= 0 || h <= 0)
        return;
    // Drawn at the screen's pixel density: a scaled editor shows the logo sharp.
    const float density = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int pw = juce::roundToInt ((float) w * density), ph = juce::roundToInt ((float) h * density);
    // The size is compared in physical pixels, so moving to a screen of another density also
    // redraws the plate. At density 1.5, a 200 by 80 plate gets a 300 by 120 image.
    if (imageStale || cached.getWidth() != pw || cached.getHeight() != ph)
    {
        cached = juce::Image (juce::Image::ARGB, pw, ph, true);
        juce::Graphics ig (cached);
        // Lets the drawing below use component coordinates whatever the density.
        ig.addTransform (juce::AffineTransform::scale ((float) pw / (float) w, (float) ph / (float) h));
        const auto& c = getColours();
        ig.setColour (c[ColourRole::text]);
        const auto nameArea = juce::Rectangle<int> (0, 0, w, h * 3 / 4);
        ig.setFont (nameFont);
        ig.drawFittedText ("Mavik\nVEMO AUDIO", nameArea, juce::Justification::centred, 2);
        ig.setFont (versionFont);
        const auto major = juce::String (versionText).upToFirstOccurrenceOf (".", false, false);
        ig.drawText ("version " + major, juce::Rectangle<int> (0, h * 3 / 4, w, h / 4), juce::Justification::centredTop, false);
        imageStale = false;
    }
    const float cx = (float) w / 2.0f, cy = (float) h / 2.0f;
    // The order matters: the image is first brought to component size, then its centre is moved to
    // the origin for scaling and rotating, then moved back. Without the two moves the plate would
    // turn about its top left corner.
    const auto transform = juce::AffineTransform::scale ((float) w / (float) pw, (float) h / (float) ph)
                               .translated (-cx, -cy)
                               .scaled ((float) scale)
                               .rotated ((float) tilt)
                               .translated (cx, cy);
    // An enlarged plate casts a shadow that grows with it: at 1.15 it lies 4.8 pixels away with an
    // alpha of about 0.95. The last argument fills the image's shape with the current colour
    // instead of drawing its pixels.
    if (scale > 1.001)
    {
        const float shift = (float) (scale - 1.0) * 32.0f;
        const float alpha = juce::jlimit (0.0f, 1.0f, (float) std::sqrt ((scale - 1.0) * 6.0));
        g.setColour (juce::Colours::black.withAlpha (alpha));
        g.drawImageTransformed (cached, transform.translated (shift, shift), true);
    }
    // The shadow colour's alpha would otherwise also fade the plate itself.
    g.setOpacity (1.0f);
    g.drawImageTransformed (cached, transform);
}

void LogoPad::mouseDown (const juce::MouseEvent& e)
{
    startAnimating();
    lastDragY = e.position.y;
    // A spin publishes no audition. The scale that `mouseUp` sets afterwards has no lasting
    // effect, since the spinning branch computes its own at the next tick.
    if (e.mods.isRightButtonDown() || e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isAltDown())
    {
        spinning = true;
        speed = 1.0;
        phase1 = phase2 = 0.0;
        return;
    }
    scale = 0.7;
    if (getHub() != nullptr)
        getHub()->publish (Events::auditionDrum, padIndex);
}

void LogoPad::mouseUp (const juce::MouseEvent&)
{
    startAnimating();
    scale = 1.15;
}

void LogoPad::mouseDrag (const juce::MouseEvent& e)
{
    if (spinning)
        return;
    const float dy = e.position.y - lastDragY;
    lastDragY = e.position.y;
    // Dragging down turns the plate clockwise on the right half and anticlockwise on the left, as
    // if that side were pushed.
    const double sign = e.position.x < (float) getWidth() / 2.0f ? -1.0 : 1.0;
    // The step shrinks as the tilt nears 0.25, which feels like growing resistance: from level, 10
    // pixels give 10 * 0.25 * 0.005 = 0.0125 radians.
    tilt = juce::jlimit (-0.3, 0.3, tilt + sign * (double) dy * (0.25 - std::abs (tilt)) * 0.005);
    startAnimating();
    repaint();
}

} // namespace mavik
