/*
 * Tests the parts of the editor's look and its single controls without opening an editor, then the
 * settings file. Controls are painted into images whose pixels are compared with the colour table,
 * or clicked with made-up mouse events while a listener records what they publish on a hub of the
 * test's own. The settings tests damage, block and move the file inside temporary folders, and let
 * one holder of the shared settings go before the next one reads.
 */
#include "EditorRig.h"

#include "core/UserSettings.h"
#include "editor/controls/ChoiceBox.h"
#include "editor/controls/Knob.h"
#include "editor/controls/LogoPad.h"
#include "editor/controls/PanelButton.h"
#include "editor/look/ColourTable.h"
#include "editor/look/EditorLookAndFeel.h"
#include "editor/look/LookSwitches.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace mavik;
using test::click;

namespace
{
/** The drawing switches as a test needs them, restored afterwards. */
struct ScopedLook
{
    ScopedLook (bool shadows, bool thin)
    {
        LookSwitches::drawShadows = shadows;
        LookSwitches::thinLineKnobs = thin;
    }
    ~ScopedLook()
    {
        // Both go back to true, not to what they were before, so one of these must not stand
        // inside another.
        LookSwitches::drawShadows = true;
        LookSwitches::thinLineKnobs = true;
    }
};

// Keeps the events of the given ids in order of arrival, so a comparison with the whole list also
// shows an event that came twice.
struct EventLog : EventListener
{
    explicit EventLog (std::shared_ptr<EventHub> hub, std::initializer_list<int> ids) : EventListener (hub)
    {
        for (int id : ids)
            hub->subscribe (id, this);
    }
    void onEvent (int id, int value) override { events.emplace_back (id, value); }
    std::vector<std::pair<int, int>> events;
};

bool near (juce::Colour a, juce::Colour b)
{
    // A difference of 2 in each channel allows for rounding while painting. Alpha isn't compared,
    // and the channel bytes are widened to int before the subtraction, so it can go below 0.
    return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
        && std::abs (a.getBlue() - b.getBlue()) <= 2;
}
} // namespace

TEST (ColourTable, SetsAreAsTabledWithTheirFlags)
{
    ColourTable t;
    EXPECT_EQ (t[ColourRole::pointer].getARGB(), 0xffe6f0ffu) << "set 0 by default";
    // Sets 3 and 4 are set 2 with red, green and blue moved round, each channel taking the value
    // of the one after it: 8282ff becomes 82ff82, then ff8282.
    t.applySet (3);
    EXPECT_EQ (t[ColourRole::pointer].getARGB(), 0xff82ff82u) << "set 2 with its channels turned once";
    t.applySet (4);
    EXPECT_EQ (t[ColourRole::pointer].getARGB(), 0xffff8282u) << "and twice";
    EXPECT_EQ (t[ColourRole::accent].getARGB(), 0xff469646u);
    t.applySet (6);
    EXPECT_FALSE (t.flagA);
    EXPECT_FALSE (t.flagB);
    EXPECT_TRUE (t.flagC);
    // Applied to the table that set 6 left with flags A and B off, so a set that only cleared
    // flags would leave A off.
    t.applySet (8);
    EXPECT_TRUE (t.flagA) << "applying a set turns every flag back on first";
    EXPECT_FALSE (t.flagC);
    ColourTable ten, one;
    ten.applySet (10);
    one.applySet (1);
    EXPECT_EQ (ten.colours, one.colours) << "10 is taken modulo 9";
    EXPECT_EQ (ten.setIndex, 1);
    EXPECT_STREQ (colourSetName (7), "Bolto blue");
}

TEST (EditorLook, KnobsAndButtonsDrawWithTheirRoles)
{
    ScopedLook flat (false, false);
    EditorLookAndFeel look;
    for (int set : { 0, 7 })
    {
        SCOPED_TRACE (set);
        look.applyColourSet (set);
        const auto& c = look.colours();

        Knob knob ("k", false);
        knob.setLookAndFeel (&look);
        // Angles run clockwise from the top, so 1.2 pi to 2.8 pi has its middle, 2 pi, at the top
        // again. The pixel at (25, 10) lies there: the value arc has not reached it at 0 and has
        // passed it at 1.
        knob.setRotaryParameters (1.2f * juce::MathConstants<float>::pi, 2.8f * juce::MathConstants<float>::pi, false);
        knob.setBounds (0, 0, 50, 50);
        knob.setValue (0.0, juce::dontSendNotification);
        // The top of the disc lies on the arc's way from its start to its end.
        EXPECT_TRUE (near (test::paintOf (knob).getPixelAt (25, 10), c[ColourRole::knobBody])) << "body at value 0";
        knob.setValue (1.0, juce::dontSendNotification);
        EXPECT_TRUE (near (test::paintOf (knob).getPixelAt (25, 10), c[ColourRole::valueArc])) << "arc at value 1";
        knob.setLookAndFeel (nullptr);

        auto hub = std::make_shared<EventHub> ("look");
        PanelButton button ("b", look.fonts().medium, hub, nullptr, PanelButton::Style { true, false, false });
        button.setLookAndFeel (&look);
        button.setBounds (0, 0, 80, 30);
        EXPECT_TRUE (near (test::paintOf (button).getPixelAt (40, 15), c[ColourRole::buttonFace]));
        button.setToggleState (true);
        EXPECT_TRUE (near (test::paintOf (button).getPixelAt (40, 15), c[ColourRole::valueArc])) << "a pressed face";
        button.setLookAndFeel (nullptr);
    }
}

TEST (ChoiceBoxTest, IndexArithmeticWrapAndReset)
{
    auto hub = std::make_shared<EventHub> ("choice");
    EventLog edits (hub, { Events::controlEdited });
    // 39 is the number that goes out as the event's value after a click; -1 leaves a box unbound.
    ChoiceBox stereo ("c", juce::Font (9.0f), 39, hub);
    stereo.setBounds (0, 0, 50, 11);
    stereo.setItems ({ "mono", "stereo" });
    // The value is the entry's number in hundredths: 0.01 is entry 1, and 0.07 further down asks
    // for entry 7 of three.
    stereo.setValue (0.01);
    EXPECT_EQ (stereo.getSelectedText(), "stereo");
    // x = 40 is in the right half of 50, which steps forward: 1 + 1 = 2 wraps to 0. The left half
    // steps back, from 0 to the last entry, 1.
    click (stereo, { 40.0f, 5.0f });
    EXPECT_EQ (stereo.getSelectedText(), "mono") << "the right half wraps";
    EXPECT_EQ (edits.events, (std::vector<std::pair<int, int>> { { Events::controlEdited, 39 } }));
    click (stereo, { 5.0f, 5.0f });
    EXPECT_EQ (stereo.getSelectedText(), "stereo") << "the left half wraps the other way";

    ChoiceBox three ("t", juce::Font (9.0f), -1, hub);
    three.setItems ({ "a", "b", "c" });
    three.setValue (0.07);
    EXPECT_EQ (three.getSelectedText(), "");
    EXPECT_EQ (three.getValue(), 0.0) << "an index out of range resets the value";
    EXPECT_EQ (edits.events.size(), 2u) << "an unbound choice publishes nothing";

    ChoiceBox empty ("e", juce::Font (9.0f), -1, hub);
    empty.setBounds (0, 0, 50, 11);
    int emptyClicks = 0;
    empty.onClickWhenEmpty = [&] (ChoiceBox&) { ++emptyClicks; };
    click (empty, { 40.0f, 5.0f });
    EXPECT_EQ (emptyClicks, 1);
}

TEST (KnobTest, AClickTellsTheUnchangedValueAndADoubleClickTheDefault)
{
    struct Heard : juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider* s) override { values.push_back (s->getValue()); }
        std::vector<double> values;
    } heard;
    Knob knob ("k", false);
    knob.setBounds (0, 0, 50, 50);
    knob.setRange (0.0, 10.0, 0.0);
    knob.setValue (3.0, juce::dontSendNotification);
    knob.addListener (&heard);
    click (knob, { 25.0f, 25.0f });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_FALSE (heard.values.empty());
    EXPECT_EQ (heard.values.back(), 3.0);
    // The last argument makes this the second click of a double click. The knob goes to 0.5 even
    // though the range is 0 to 10 and its middle would be 5.
    knob.mouseDown (test::mouseAt (knob, { 25.0f, 25.0f }, test::leftButton(), 2));
    EXPECT_EQ (knob.getValue(), 0.5) << "0.5 whatever the range";
    knob.removeListener (&heard);
}

TEST (LogoPadTest, AClickAuditionsOnceARightClickOnlySpins)
{
    auto hub = std::make_shared<EventHub> ("logo");
    EventLog auditions (hub, { Events::auditionDrum });
    LogoPad logo ("logo", juce::Font (29.0f), juce::Font (9.0f), hub, 4, nullptr);
    logo.setBounds (0, 0, 220, 80);
    click (logo, { 100.0f, 40.0f });
    EXPECT_EQ (auditions.events, (std::vector<std::pair<int, int>> { { Events::auditionDrum, 4 } }));
    // The list has to keep its one entry: only the left button publishes an audition.
    click (logo, { 100.0f, 40.0f }, test::rightButton());
    EXPECT_EQ (auditions.events.size(), 1u);
    EXPECT_TRUE (logo.isSpinning());
}

TEST (UserSettingsTest, RoundTripDefaultsAndDamagedFiles)
{
    test::ScopedSettingsFolder folder;
    {
        // Each inner block lets its settings go at the end, so the next one has to find the values
        // in the file rather than in memory.
        auto settings = UserSettings::shared();
        EXPECT_EQ (settings->getInt (SettingsKeys::guiSize, 100), 100) << "a fresh installation";
        EXPECT_EQ (settings->getInt (SettingsKeys::colourSet, 7), 7);
        EXPECT_FALSE (settings->contains (SettingsKeys::drawShadows));
        settings->setInt (SettingsKeys::guiSize, 150);
        settings->setInt (SettingsKeys::knobStyle, 5);
    }
    ASSERT_TRUE (folder.file().existsAsFile());
    {
        auto settings = UserSettings::shared();
        EXPECT_EQ (settings->getInt (SettingsKeys::guiSize, 100), 150) << "written at once, read by the next holder";
        EXPECT_EQ (settings->getInt (SettingsKeys::knobStyle, 7), 5);
    }

    {
        // Valid XML with values that are not integers: those keys read as defaults,
        // the file is the settings' own and is written again.
        ASSERT_TRUE (folder.file().replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"gui_size\" val=\"big\"/>"
                                                    "<VALUE name=\"color_set\" val=\"3.5e99\"/></PROPERTIES>"));
        // The file parses, so only the two values are refused: "big" is no number, and 3.5e99 is
        // more than an int can hold. The problem text stays empty, and unlike the unreadable files
        // of the next test this one may be written again.
        auto settings = UserSettings::shared();
        EXPECT_EQ (settings->getInt (SettingsKeys::guiSize, 100), 100);
        EXPECT_EQ (settings->getInt (SettingsKeys::colourSet, 7), 7);
        settings->setInt (SettingsKeys::knobStyle, 6);
        EXPECT_TRUE (settings->problem().isEmpty());
        auto xml = juce::parseXML (folder.file());
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (folder.file().loadFileAsString().contains ("knobSliderStyle"));
    }
}

TEST (UserSettingsTest, AFileThatCannotBeReadIsKeptAsItIsAndSaidWhy)
{
    test::ScopedSettingsFolder folder;
    const auto bytesOf = [] (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); };
    juce::MemoryBlock huge;
    huge.setSize ((size_t) UserSettings::maximumFileBytes + 1, true);
    // The truncated file and the foreign one both hold a legible gui_size of 150, yet 100 is
    // expected: nothing is taken from a file that isn't accepted whole.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } damaged[] = { { "truncated", bytesOf ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"gui_size\" val=\"150\"/><VAL") },
                    { "not xml", bytesOf ("\x01\x02garbage") },
                    { "another program's xml", bytesOf ("<notes><VALUE name=\"gui_size\" val=\"150\"/></notes>") },
                    { "over a megabyte", huge } };
    for (const auto& d : damaged)
    {
        SCOPED_TRACE (d.name);
        ASSERT_TRUE (folder.file().replaceWithData (d.bytes.getData(), d.bytes.getSize()));
        {
            auto settings = UserSettings::shared();
            EXPECT_EQ (settings->getInt (SettingsKeys::guiSize, 100), 100) << "the defaults hold";
            // With a good file setInt writes at once, but here the value may only stay in memory,
            // and the reload that follows must not lose it.
            settings->setInt (SettingsKeys::knobStyle, 6);
            EXPECT_EQ (settings->getInt (SettingsKeys::knobStyle, 7), 6) << "a change lasts while the program runs";
            EXPECT_TRUE (settings->problem().contains (folder.file().getFullPathName())) << settings->problem();
            settings->reload();
            EXPECT_EQ (settings->getInt (SettingsKeys::knobStyle, 7), 6);
        }
        juce::MemoryBlock after;
        ASSERT_TRUE (folder.file().loadFileAsData (after));
        EXPECT_EQ (after, d.bytes) << "the user's file is never written over";
    }

    // Where the file cannot be created at all (its folder is a plain file), values
    // live in memory and the failure is said, without waiting on anything.
    auto blocker = folder.folder.getFile().getChildFile ("blocked");
    ASSERT_TRUE (blocker.replaceWithText ("a file, not a folder"));
    // The settings file would lie below a plain file, where no folder can be made. The default of
    // 0 passed below shows that the 4 comes from memory.
    UserSettings::setFolder (blocker);
    {
        auto settings = UserSettings::shared();
        settings->setInt (SettingsKeys::colourSet, 4);
        EXPECT_EQ (settings->getInt (SettingsKeys::colourSet, 0), 4);
        EXPECT_FALSE (settings->problem().isEmpty());
    }
    EXPECT_EQ (blocker.loadFileAsString(), "a file, not a folder");
}

TEST (UserSettingsTest, LivesInTheConfigurationFolderAndTakesOverTheOldFile)
{
    test::ScopedSettingsFolder scoped;
    UserSettings::setFolder ({}); // the user's own places, under a home of the test's
    juce::TemporaryFile homeFolder;
    const auto home = homeFolder.getFile();
    ASSERT_TRUE (home.createDirectory());
    // The texts are copied because setenv may change what getenv pointed to. Afterwards oldConfig
    // serves only to tell a variable that was unset from one that was set.
    const juce::String oldHome = getenv ("HOME") != nullptr ? getenv ("HOME") : "";
    const char* oldConfig = getenv ("XDG_CONFIG_HOME");
    const juce::String savedConfig = oldConfig != nullptr ? oldConfig : "";
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    EXPECT_EQ (UserSettings::currentFile(), home.getChildFile (".config/Mavik/Mavik.settings"));
    EXPECT_EQ (UserSettings::oldFile(), home.getChildFile ("Mavik/Mavik.settings"));
    ASSERT_TRUE (UserSettings::oldFile().create().wasOk());
    ASSERT_TRUE (UserSettings::oldFile().replaceWithText ("<PROPERTIES><VALUE name=\"color_set\" val=\"5\"/></PROPERTIES>"));
    {
        // No current file exists yet, so the old one is read. The write of guiSize then has to
        // carry the old colour set along, which is why a quoted 5 is looked for in the new file.
        auto settings = UserSettings::shared();
        EXPECT_EQ (settings->getInt (SettingsKeys::colourSet, 0), 5) << "the old file is read";
        settings->setInt (SettingsKeys::guiSize, 125);
    }
    const auto moved = juce::parseXML (UserSettings::currentFile());
    ASSERT_NE (moved, nullptr) << "the next write goes to the configuration folder";
    EXPECT_TRUE (UserSettings::currentFile().loadFileAsString().contains ("\"5\""));

    // The path follows the environment as it is at each call, and XDG_CONFIG_HOME, when set, takes
    // the place of .config under the home folder.
    setenv ("XDG_CONFIG_HOME", home.getChildFile ("elsewhere").getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (UserSettings::currentFile(), home.getChildFile ("elsewhere/Mavik/Mavik.settings"));

    setenv ("HOME", oldHome.toRawUTF8(), 1);
    if (oldConfig != nullptr)
        setenv ("XDG_CONFIG_HOME", savedConfig.toRawUTF8(), 1);
    else
        unsetenv ("XDG_CONFIG_HOME");
    home.deleteRecursively();
}
