/*
 * Works the kick page's controls with made-up mouse events and checks what a listening host hears
 * of each edited parameter. A table pairs an edit with the parameter it should change and a
 * function that performs it. For each row a recorder listens while the function runs and messages
 * are pumped, and the list it gathers must open with a begin, close with an end and hold its
 * values in between. One editor serves the whole table, so the changes of earlier rows stay in
 * place for later ones.
 */
#include "EditorRig.h"

#include "core/ParameterIndices.h"
#include "editor/controls/ChoiceBox.h"
#include "editor/controls/Knob.h"
#include "editor/controls/PanelButton.h"
#include "editor/pages/KickPage.h"

#include <gtest/gtest.h>

using namespace mavik;

namespace
{
/** What the host hears of one parameter: "begin", "value", "end", in order. */
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    explicit GestureRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureRecorder() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override
    {
        // Values that follow one another are kept as one entry, so begin, value, value, end is
        // stored as begin, value, end. The checks need the order, not the number of moves.
        if (heard.empty() || heard.back() != "value")
            heard.push_back ("value");
    }
    void parameterGestureChanged (int, bool starting) override { heard.push_back (starting ? "begin" : "end"); }

    juce::AudioProcessorParameter& parameter;
    std::vector<std::string> heard;
};

juce::MouseEvent dragEvent (juce::Component& c, juce::Point<float> from, juce::Point<float> to, int clicks = 1)
{
    // One time stamp serves as both press time and event time. The last argument marks the event
    // as dragged only when the two points differ, so a press passes the same point twice.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), to, test::leftButton(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, from, now, clicks, from != to);
}

void dragUp (juce::Component& c, int clicks = 1)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    c.mouseDown (dragEvent (c, centre, centre, clicks));
    // Four moves go 10, 20, 30 and 40 pixels up, since y grows downwards. The release repeats the
    // 40-pixel position and so adds no movement of its own.
    for (int step = 1; step <= 4; ++step)
        c.mouseDrag (dragEvent (c, centre, centre - juce::Point<float> (0.0f, 10.0f * (float) step)));
    c.mouseUp (dragEvent (c, centre, centre - juce::Point<float> (0.0f, 40.0f)));
}
} // namespace

TEST (HostGestures, EveryEditFromTheEditorIsOneGestureAroundItsValues)
{
    test::EditorRig rig;
    auto* page = dynamic_cast<KickPage*> (rig.editor->getSlotPage());
    // The functions in the table dereference the page, so the test must stop here if the editor
    // shows another kind of page.
    ASSERT_NE (page, nullptr);
    using K = KickParam::Locals;
    const struct
    {
        const char* edit;
        int local;
        std::function<void()> act;
    } edits[] = {
        { "knob drag", K::startPitch, [&] { dragUp (*page->knobAt (K::startPitch)); } },
        { "knob wheel turn", K::endPitch,
          [&] {
              auto& knob = *page->knobAt (K::endPitch);
              juce::MouseWheelDetails wheel { 0.0f, 0.3f, false, false, false };
              knob.mouseWheelMove (test::mouseAt (knob, { 10.0f, 10.0f }, {}), wheel);
          } },
        { "knob double-click reset", K::time,
          [&] {
              auto& knob = *page->knobAt (K::time);
              knob.mouseDown (test::mouseAt (knob, { 10.0f, 10.0f }, test::leftButton(), 2));
              knob.mouseUp (test::mouseAt (knob, { 10.0f, 10.0f }, test::leftButton(), 2));
          } },
        { "slider drag", K::lowEq,
          [&] {
              auto& slider = *page->sliderAt (K::lowEq);
              const auto y = (float) slider.getHeight() / 2.0f;
              slider.mouseDown (dragEvent (slider, { 5.0f, y }, { 5.0f, y }));
              slider.mouseDrag (dragEvent (slider, { 5.0f, y }, { (float) slider.getWidth() - 5.0f, y }));
              slider.mouseUp (dragEvent (slider, { 5.0f, y }, { (float) slider.getWidth() - 5.0f, y }));
          } },
        { "choice click", K::distType,
          [&] {
              auto& choice = *page->choiceAt (K::distType);
              test::click (choice, { (float) choice.getWidth() - 4.0f, 4.0f });
          } },
        { "toggle click", K::invertPhase,
          [&] {
              test::click (page->invertPhaseButton(), { 5.0f, 5.0f });
          } },
    };
    for (const auto& e : edits)
    {
        SCOPED_TRACE (e.edit);
        const int index = e.local; // slot 0's block starts at parameter 0
        // Away from its default, so that a reset changes it.
        page->knobAt (K::time)->setValue (0.9, juce::sendNotificationSync);
        const float before = rig.processor.getParameterValue (index);
        // The recorder starts after the time knob has been moved, so that set-up change is not
        // heard as part of the edit.
        GestureRecorder recorder (*rig.processor.getParameters()[index]);
        e.act();
        rig.pump (100); // values a click sends later
        EXPECT_NE (rig.processor.getParameterValue (index), before) << "the edit changed the parameter";
        ASSERT_FALSE (recorder.heard.empty());
        EXPECT_EQ (recorder.heard.front(), "begin");
        EXPECT_EQ (recorder.heard.back(), "end");
        int depth = 0;
        for (const auto& h : recorder.heard)
        {
            // Begin, value, end gives depths 1, 1 and 0. A value at depth 0 or an end that takes
            // the depth to -1 fails the next line.
            depth += h == "begin" ? 1 : (h == "end" ? -1 : 0);
            EXPECT_GE (depth, h == "value" ? 1 : 0) << "a value outside a gesture, or an end without a begin";
        }
        EXPECT_EQ (depth, 0);
        EXPECT_NE (std::find (recorder.heard.begin(), recorder.heard.end(), "value"), recorder.heard.end());
    }
}
