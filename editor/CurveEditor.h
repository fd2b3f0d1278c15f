#pragma once

#include "editor/CurveModel.h"
#include "editor/look/Colorable.h"

#include <functional>

namespace mavik
{

/** The component in which a curve is drawn: it maps the mouse to the curve model,
    mirrors every edit into the slot's point array, and pushes it to the voices.
    A timer writes the array once more shortly after editing stops. */
class CurveEditor : public Colorable, private juce::Timer
{
public:
    /** `pushToVoices` is called with the array after an edit; it returns false when
        the voices saw no change, and the write-back timer then tries again later. */
    CurveEditor (const juce::String& name, std::shared_ptr<EventHub> hub, PointArray& points,
                 std::function<bool (PointArray&)> pushToVoices);
    ~CurveEditor() override;

    /** Builds the chain from the array (the default curve, written back, when the array holds none). */
    void loadFromArray();
    void writeToArray();
    /** Hands the array to the voices when the editor is shown and enabled. */
    void pushToEngine();

    [[nodiscard]] CurveModel& model() noexcept { return curve; }
    /** The curve is drawn this far inside the editor's edges, so handles at its
        corners show whole. */
    static constexpr int margin = 6;
    /** Places the editor so that the curve itself fills `area` (the editor reaches
        `margin` beyond it). */
    void setCurveArea (juce::Rectangle<int> area) { setBounds (area.expanded (margin)); }
    /** Where a point of the model lies in the editor. */
    [[nodiscard]] static juce::Point<float> positionOf (juce::Point<float> modelPoint) noexcept
    {
        return modelPoint + juce::Point<float> ((float) margin, (float) margin);
    }
    [[nodiscard]] bool writeBackPending() const noexcept { return isTimerRunning(); }

    /** Handle-menu and curve-menu results (the ids the menus use). */
    void handleMenuResult (int result, CurveModel::Hit hit);
    void curveMenuResult (int result);

    /** Texts for the page's read-out (what a handle is set to). */
    std::function<void (const juce::String&)> onMessage;
    /** Around every change the user makes (a drag, a double-click, a menu's
        choice): the page makes it one undo step. Always called in pairs. */
    std::function<void()> onEditBegins, onEditEnds;
    /** Takes the curve from the array again, dropping a pending write-back (after an undo). */
    void reloadFromArray();

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    void timerCallback() override;
    void startWriteBack (int ms);
    void edited (bool push);
    void beginEdit();
    void endEdit();
    void handleMenuChoice (int result, CurveModel::Hit hit);
    void curveMenuChoice (int result);
    void showHandleMenu (CurveModel::Hit hit);
    void showCurveMenu();
    [[nodiscard]] static juce::Point<float> modelPointOf (const juce::MouseEvent& e) noexcept
    {
        return e.position - juce::Point<float> ((float) margin, (float) margin);
    }

    PointArray& points;
    std::function<bool (PointArray&)> pushToVoices;
    CurveModel curve;
    CurveModel::Hit dragging, hover;
    bool writeBackAgain = false, editOpen = false;
    juce::Random random;
};

} // namespace mavik
