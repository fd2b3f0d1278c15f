/*
 * Lets the user shape a curve with the mouse and menus while keeping a pixel-space model, the
 * stored point array and the voices in step. Mouse handlers and menu results change the model;
 * edited then copies it to the array, pushes the array to the voices and arms a timer that repeats
 * both later. beginEdit and endEdit bracket these user changes, so whoever listens sees a drag as
 * one gesture. The array is the lasting copy: resizing builds a new model and loads it from there.
 */
#include "editor/CurveEditor.h"

#include "editor/look/LookSwitches.h"
#include "editor/look/PopupMenus.h"

namespace mavik
{
namespace
{
// The id doubles as the menu item's result, so it must stay unique across the handle menu,
// including the ids made by adding 100 for the beat submenu (223 to 242).
struct Fraction
{
    int id;
    const char* text;
    double value;
};

const std::vector<Fraction>& noteFractions()
{
    static const std::vector<Fraction> f = { { 123, "1/2", 1.0 / 2 },     { 124, "1/4", 1.0 / 4 },     { 125, "1/8", 1.0 / 8 },
                                             { 126, "1/16", 1.0 / 16 },   { 127, "1/32", 1.0 / 32 },   { 128, "1/64", 1.0 / 64 },
                                             { 129, "1/128", 1.0 / 128 }, { 130, "1/256", 1.0 / 256 }, { 133, "1/3", 1.0 / 3 },
                                             { 134, "2/3", 2.0 / 3 },     { 135, "3/4", 3.0 / 4 },     { 136, "3/8", 3.0 / 8 },
                                             { 137, "3/16", 3.0 / 16 },   { 138, "3/32", 3.0 / 32 },   { 139, "3/64", 3.0 / 64 },
                                             { 140, "3/128", 3.0 / 128 }, { 141, "3/256", 3.0 / 256 }, { 142, "3/512", 3.0 / 512 } };
    return f;
}

const std::vector<Fraction>& beatMultiples()
{
    static const std::vector<Fraction> f = { { 255, "8/1", 8.0 }, { 254, "6/1", 6.0 }, { 253, "4/1", 4.0 },
                                             { 252, "3/1", 3.0 }, { 251, "2/1", 2.0 }, { 250, "1/1", 1.0 } };
    return f;
}

// The order is part of the data format: entry i here stands for modulation source i + 2, and entry
// i of waveNames for shape i. Reordering either list would change what existing curves mean.
const char* const sourceNames[] = { "LFO 1", "LFO 2", "amp env.", "filter env.", "amp env. inv.", "filter env. inv." };
const char* const waveNames[] = { "sine",
                                  "triangle",
                                  "saw",
                                  "reverse saw",
                                  "square",
                                  "this oscillator shape",
                                  "oh snap! shape",
                                  "random sample and hold",
                                  "random sample and glide" };
} // namespace

// The 1 by 1 model only fills the gap until resized knows the real size. The fixed seed makes
// randomizing follow the same sequence in each new editor.
CurveEditor::CurveEditor (const juce::String& name, std::shared_ptr<EventHub> hub, PointArray& p, std::function<bool (PointArray&)> push)
    : Colorable (name, std::move (hub)), points (p), pushToVoices (std::move (push)), curve (1.0f, 1.0f, true), random (12345)
{
}

CurveEditor::~CurveEditor()
{
    // The timer goes first so that no write-back follows, then a gesture cut short by the
    // destruction is closed, leaving no begin without its end.
    stopTimer();
    endEdit();
}

// The flag makes a repeated begin harmless, but it does not count: the first endEdit closes the
// gesture however many begins came before. It is set ahead of the callback, so a callback that
// leads back here does not report a second begin.
void CurveEditor::beginEdit()
{
    if (editOpen)
        return;
    editOpen = true;
    if (onEditBegins)
        onEditBegins();
}

void CurveEditor::endEdit()
{
    if (! editOpen)
        return;
    editOpen = false;
    if (onEditEnds)
        onEditEnds();
}

void CurveEditor::reloadFromArray()
{
    // A pending write-back would put the old model over the array that is about to be loaded, so
    // both the timer and its repeat flag are dropped. If the load fails, the old model stays and
    // the array is not written, unlike in loadFromArray.
    stopTimer();
    writeBackAgain = false;
    if (curve.load (points))
        repaint();
}

void CurveEditor::resized()
{
    // Model coordinates are pixels inside the margins, so a new size needs a new model. Nothing is
    // lost, since edited has already stored each change in the array.
    curve = CurveModel ((float) getWidth() - 2.0f * (float) margin, (float) getHeight() - 2.0f * (float) margin, true);
    loadFromArray();
}

void CurveEditor::loadFromArray()
{
    if (! curve.load (points))
        curve.write (points); // a fresh array gets the default curve at once
    repaint();
}

void CurveEditor::writeToArray()
{
    curve.write (points);
    pushToEngine();
}

void CurveEditor::pushToEngine()
{
    if (! isVisible() || ! isEnabled())
        return;
    // A push that reports no change, or a missing push function, leads to another attempt one
    // second later. A hidden or disabled editor neither pushes nor schedules one here.
    const bool changed = pushToVoices ? pushToVoices (points) : false;
    if (! changed)
        startWriteBack (1000);
}

void CurveEditor::startWriteBack (int ms)
{
    // A running timer is not restarted, or a long drag would keep postponing the write. Edits at
    // 0, 200 and 900 ms give one pass at 1000 ms and, through the flag, another 500 ms later that
    // picks up what came last.
    if (isTimerRunning())
        writeBackAgain = true;
    else
        startTimer (ms);
}

void CurveEditor::timerCallback()
{
    // Stopping first turns the repeating timer into a single shot. The push result is ignored
    // here, so an unchanged curve cannot keep the timer going; only the flag brings one more pass.
    stopTimer();
    if (isVisible())
    {
        curve.write (points);
        if (pushToVoices && isEnabled())
            pushToVoices (points);
    }
    if (writeBackAgain)
    {
        writeBackAgain = false;
        startTimer (500);
    }
}

void CurveEditor::edited (bool push)
{
    // The array must be written before the push, which reads the array and not the model. If the
    // push has already started the timer, the call to startWriteBack below sets the repeat flag
    // instead.
    curve.write (points);
    if (push)
        pushToEngine();
    startWriteBack (1000);
    repaint();
}

//==============================================================================
void CurveEditor::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    const auto at = modelPointOf (e);
    // The hit is kept for the whole drag, so the pointer may leave the handle without losing it. A
    // press on empty space opens no gesture.
    const auto hit = curve.hitTest (at.x, at.y);
    if (e.mods.isRightButtonDown())
    {
        if (hit.found())
            showHandleMenu (hit);
        else
            showCurveMenu();
        return;
    }
    dragging = hit;
    if (dragging.found())
        beginEdit();
}

void CurveEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging.found() || ! isEnabled())
        return;
    const auto at = modelPointOf (e);
    // What was pressed decides the drag: the range of a handle goes to dragRange, the handle
    // itself to moveHandle. When neither reports a change, nothing is written or pushed.
    const bool moved = dragging.range ? curve.dragRange (dragging.point, dragging.handle, at.x, at.y)
                                      : curve.moveHandle (dragging.point, dragging.handle, at.x, at.y);
    if (moved)
        edited (true);
}

void CurveEditor::mouseUp (const juce::MouseEvent&)
{
    // This last write and push come before endEdit so that they still belong to the gesture. They
    // happen even if the handle was never moved.
    if (dragging.found())
        edited (true);
    dragging = {};
    endEdit();
}

void CurveEditor::mouseMove (const juce::MouseEvent& e)
{
    const auto at = modelPointOf (e);
    const auto now = curve.hitTest (at.x, at.y);
    // Mouse moves arrive constantly, so a repaint is asked for only when the highlighted part
    // changes.
    if (now.point != hover.point || now.handle != hover.handle || now.range != hover.range)
    {
        hover = now;
        repaint();
    }
}

void CurveEditor::mouseExit (const juce::MouseEvent&)
{
    hover = {};
    repaint();
}

void CurveEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto at = modelPointOf (e);
    // The gesture opens before the model is touched, so the resulting array change falls between
    // begin and end.
    beginEdit();
    if (isEnabled() && curve.doubleClick (at.x, at.y))
        edited (true);
    endEdit();
}

//==============================================================================
void CurveEditor::showHandleMenu (CurveModel::Hit hit)
{
    const auto& s = curve.point (hit.point).h (hit.handle);
    juce::PopupMenu menu;
    menu.addItem (4, "delete", hit.point > 0);
    menu.addSeparator();
    menu.addItem (1, "modulate off", true, s.mode == CurveModel::off);
    menu.addItem (2, "modulate horizontal", true, s.mode == CurveModel::horizontal);
    menu.addItem (3, "modulate vertical", true, s.mode == CurveModel::vertical);

    juce::PopupMenu shape;
    // Source numbers share one field: 0 is relative to the note, 1 to the beat, 2 to 7 are these
    // six names and 8 is hertz. That is why picking an LFO clears the ticks in the speed menus.
    for (int i = 0; i < 6; ++i)
        shape.addItem (21 + i, sourceNames[i], true, s.source == i + 2);
    shape.addSeparator();
    for (int i = 0; i < 9; ++i)
        shape.addItem (11 + i, waveNames[i], true, s.shape == i);
    menu.addSubMenu ("modulation shape", shape);

    juce::PopupMenu note, beat, hz;
    // Speeds are held as floats and compared with doubles, so 1/3 would not match exactly; the
    // tolerance is far below the smallest gap between two entries, even after the division by 32.
    for (const auto& f : noteFractions())
        note.addItem (f.id, f.text, true, s.source == 0 && std::abs (s.speed - f.value) < 1e-6);
    for (const auto& f : beatMultiples())
        beat.addItem (f.id, f.text, true, s.source == 1 && std::abs (s.speed - f.value / 32.0) < 1e-6);
    for (const auto& f : noteFractions())
        beat.addItem (f.id + 100, f.text, true, s.source == 1 && std::abs (s.speed - f.value / 32.0) < 1e-6);
    hz.addItem (300, "speed in hz", true, s.source == 8);
    menu.addSubMenu ("speed relative to note", note);
    menu.addSubMenu ("speed relative to beat", beat);
    menu.addSubMenu ("speed in hz", hz);
    menu.addSeparator();
    // A new point goes between two existing ones, so the last point offers no adding: with three
    // points, only 0 and 1 do. A full curve offers it nowhere.
    const bool room = curve.size() < CurveModel::maxPoints && hit.point < curve.size() - 1;
    menu.addItem (1000, "Add Linear after", room);
    menu.addItem (1001, "Add Quadratic after", room);
    menu.addItem (1002, "Add Cubic after", room);

    // The choice arrives after this method has returned, when the editor may be gone, hence the
    // safe pointer and the hit captured by value. A result of 0 means the menu was dismissed.
    juce::Component::SafePointer<CurveEditor> safe (this);
    showMenuAtMouse (menu, *this, [safe, hit] (int result) {
        if (safe != nullptr && result != 0)
            safe->handleMenuResult (result, hit);
    });
}

void CurveEditor::handleMenuResult (int result, CurveModel::Hit hit)
{
    // The bracket sits outside handleMenuChoice so that its early returns still close the gesture.
    beginEdit();
    handleMenuChoice (result, hit);
    endEdit();
}

void CurveEditor::handleMenuChoice (int result, CurveModel::Hit hit)
{
    // The curve may have been reloaded with fewer points while the menu was open, so the
    // remembered index is checked again.
    if (! hit.found() || hit.point >= curve.size())
        return;
    const int p = hit.point, h = hit.handle;
    auto speedOf = [] (const std::vector<Fraction>& list, int id, double& out) {
        for (const auto& f : list)
            if (f.id == id)
            {
                out = f.value;
                return true;
            }
        return false;
    };
    // The id ranges do not overlap, so the order of these tests does not matter. For example, 22
    // selects source 3, 250 is one beat stored as 1/32, and 223 maps back to 123, one half, stored
    // as 1/64.
    double value = 0.0;
    if (result == 4)
        curve.deleteHandle (p, h);
    else if (result >= 1 && result <= 3)
        curve.setModulation (p, h, result - 1);
    else if (result >= 21 && result <= 26)
        curve.setModulationSource (p, h, result - 19);
    else if (result >= 11 && result <= 19)
        curve.setModulationShape (p, h, result - 11);
    else if (speedOf (noteFractions(), result, value))
        curve.setModulationSpeed (p, h, 0, (float) value);
    else if (speedOf (beatMultiples(), result, value) || speedOf (noteFractions(), result - 100, value))
        curve.setModulationSpeed (p, h, 1, (float) (value / 32.0));
    else if (result == 300)
    {
        // The current number is kept and only its meaning changes to hertz; a zero is replaced by
        // 0.1 so that the modulation moves.
        const float speed = curve.point (p).h (h).speed;
        curve.setModulationSpeed (p, h, 8, speed == 0.0f ? 0.1f : speed);
    }
    else if (result >= 1000 && result <= 1002)
        curve.addAfter (p, result - 999, random);
    else
        return;
    edited (true);
}

void CurveEditor::showCurveMenu()
{
    juce::PopupMenu menu;
    menu.addItem (2000, "normalize");
    menu.addItem (2001, "randomize current points");
    juce::Component::SafePointer<CurveEditor> safe (this);
    // Dismissing the menu passes 0 on, which matches neither choice and leaves the curve alone.
    showMenuAtMouse (menu, *this, [safe] (int result) {
        if (safe != nullptr)
            safe->curveMenuResult (result);
    });
}

void CurveEditor::curveMenuResult (int result)
{
    beginEdit();
    curveMenuChoice (result);
    endEdit();
}

void CurveEditor::curveMenuChoice (int result)
{
    if (result == 2000)
    {
        // Normalizing writes and pushes only if it changed something, whereas randomizing counts
        // as an edit each time.
        if (curve.normalize())
            edited (true);
    }
    else if (result == 2001)
    {
        curve.randomize (random);
        edited (true);
    }
}

//==============================================================================
void CurveEditor::paint (juce::Graphics& g)
{
    const auto& c = getColours();
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 3.0f);
    // From here on the origin is the inner corner of the margin, so model coordinates can be drawn
    // unchanged.
    g.addTransform (juce::AffineTransform::translation ((float) margin, (float) margin));
    const float w = (float) getWidth() - 2.0f * (float) margin, h = (float) getHeight() - 2.0f * (float) margin;
    g.setColour (c[ColourRole::rim].withAlpha (0.35f));
    for (int i = 1; i < 4; ++i)
        g.drawHorizontalLine (juce::roundToInt (h * (float) i / 4.0f), 0.0f, w);
    for (int i = 1; i < 8; ++i)
        g.drawVerticalLine (juce::roundToInt (w * (float) i / 8.0f), 0.0f, h);

    juce::Path path;
    for (int i = 0; i < curve.size(); ++i)
    {
        const auto& pt = curve.point (i);
        if (i == 0)
        {
            path.startNewSubPath (pt.x(), pt.y());
            continue;
        }
        // The kind belongs to the point where a segment ends, and so do the control handles used
        // here. Kinds without a case are drawn as straight lines.
        switch (pt.kind)
        {
            case CurveModel::quadratic:
                path.quadraticTo (pt.h (CurveModel::control1).x, pt.h (CurveModel::control1).y, pt.x(), pt.y());
                break;
            case CurveModel::cubic:
                path.cubicTo (pt.h (CurveModel::control1).x, pt.h (CurveModel::control1).y, pt.h (CurveModel::control2).x,
                              pt.h (CurveModel::control2).y, pt.x(), pt.y());
                break;
            default: path.lineTo (pt.x(), pt.y()); break;
        }
    }
    juce::Path filled (path);
    // Screen y grows downwards, so h is the bottom edge: the copy is closed along it to fill the
    // area under the curve, while the open path is kept for the outline.
    filled.lineTo (w, h);
    filled.lineTo (0.0f, h);
    filled.closeSubPath();
    g.setColour (c[ColourRole::valueArc].withAlpha (0.18f));
    g.fillPath (filled);
    if (LookSwitches::drawShadows.load())
    {
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.strokePath (path, juce::PathStrokeType (3.0f), juce::AffineTransform::translation (1.5f, 1.5f));
    }
    g.setColour (c[ColourRole::valueArc]);
    g.strokePath (path, juce::PathStrokeType (2.0f));

    for (int i = 0; i < curve.size(); ++i)
    {
        const auto& pt = curve.point (i);
        for (int handle = 0; handle < 3; ++handle)
        {
            if (! pt.uses (handle))
                continue;
            const auto& s = pt.h (handle);
            const bool lit = (hover.point == i && hover.handle == handle) || (dragging.point == i && dragging.handle == handle);
            if (s.mode != CurveModel::off && s.depth > 0.0f)
            {
                // The bar is centred on the handle and a depth of 1 spans the full width or
                // height: at depth 0.5 and a width of 200 it is 100 pixels long, 50 to each side.
                // It is drawn before the handle so that the handle stays on top.
                g.setColour (c[ColourRole::accent].withAlpha (0.6f));
                if (s.mode == CurveModel::horizontal)
                    g.fillRect (s.x - s.depth * w / 2.0f, s.y - 1.5f, s.depth * w, 3.0f);
                else
                    g.fillRect (s.x - 1.5f, s.y - s.depth * h / 2.0f, 3.0f, s.depth * h);
            }
            if (handle == CurveModel::mainHandle)
            {
                g.setColour (lit ? c[ColourRole::pointer] : c[ColourRole::text]);
                g.fillRect (s.x - 5.0f, s.y - 5.0f, 10.0f, 10.0f);
                g.setColour (juce::Colours::black.withAlpha (0.6f));
                g.drawRect (s.x - 5.0f, s.y - 5.0f, 10.0f, 10.0f, 1.0f);
            }
            else
            {
                // A control handle gets a thin line to its segment's end point, showing which
                // point it belongs to.
                g.setColour (c[ColourRole::text].withAlpha (0.5f));
                g.drawLine (s.x, s.y, pt.x(), pt.y(), 0.7f);
                g.setColour (lit ? c[ColourRole::pointer] : c[ColourRole::knobBody]);
                g.fillEllipse (s.x - 4.25f, s.y - 4.25f, 8.5f, 8.5f);
                g.setColour (juce::Colours::black.withAlpha (0.6f));
                g.drawEllipse (s.x - 4.25f, s.y - 4.25f, 8.5f, 8.5f, 1.0f);
            }
        }
    }
}

} // namespace mavik
