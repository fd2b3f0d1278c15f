/*
 * Fills a table with the twelve colours and three flags of one of nine sets, and picks text
 * colours that read on a given ground. applySet chooses a constant set, turns its channels where
 * needed and then clears the flags that set goes without. It changes the table in place, so
 * components holding a pointer to it need only a repaint.
 */
#include "editor/look/ColourTable.h"

namespace mavik
{
namespace
{
using Set = std::array<juce::uint32, numColourRoles>;

// Values are 0xAARRGGBB in the order of ColourRole. A list that is too short would still compile
// and leave its last roles transparent black.
constexpr Set vornaleBlue = { 0xffe6f0ff, 0xff90aec8, 0xffe6a064, 0xff5a788c, 0xff41535f, 0xff1e2832,
                              0xc430323c, 0xff506478, 0xff64788c, 0xff3c4650, 0x30000000, 0xff000000 };
constexpr Set primaDonna = { 0xffb4b4b4, 0xff5a5a5a, 0xffb49646, 0xff643030, 0xff282828, 0xff1c1c1c,
                             0xc4828282, 0xff464646, 0xff323232, 0xff964646, 0x20000000, 0xffe4e4dc };
constexpr Set darkAndBlue = { 0xff8282ff, 0xff5a5a5a, 0xff9696a0, 0xff1e1e1e, 0xff464646, 0xff000000,
                              0xc48282ff, 0xff323232, 0xff3c3c3c, 0xff964646, 0x20000000, 0xffe4e4dc };
constexpr Set primaBlue = { 0xffaabed2, 0xff5a5a5a, 0xffb4a858, 0xff304664, 0xff282828, 0xff1c1c1c,
                            0xc4828282, 0xff3c3c3c, 0xff323232, 0xff964646, 0x20000000, 0xffe4e4dc };
constexpr Set redAndBlue = { 0xffa5beff, 0xff505fa5, 0xffa06e8a, 0xff340815, 0xff55557d, 0xff000f19,
                             0xffb4beff, 0xff788cb9, 0xff87a0cd, 0xffb44141, 0x2000001e, 0xffffe6eb };
constexpr Set boltoBlue = { 0xffaabed2, 0xff464646, 0xffb4a858, 0xff141e32, 0xff323232, 0xff1c0a00,
                            0xc4828282, 0xff46505a, 0xff50555a, 0xff964646, 0x20000000, 0xffe4e4dc };
constexpr Set modernRetro = { 0xff192d37, 0xff466e82, 0xff55aab9, 0xffa0a096, 0xff413c37, 0xff413c37,
                              0x40000000, 0xff824b41, 0xff78413c, 0xff964646, 0x20000000, 0xfffafafa };

// The order has to match the cases in applySet, including the two names whose colours are derived
// from "dark and blue".
constexpr const char* setNames[numColourSets] = { "vornale blue", "prima donna",  "dark and blue", "dark and green", "dark and pink",
                                                  "prima blue",   "red and blue", "Bolto blue",    "Modern retro" };
} // namespace

// 0xff8282ff becomes the green 0xff82ff82, a second turn gives the pink 0xffff8282, and a third
// leads back to the start.
juce::Colour rotateChannels (juce::Colour c) noexcept { return juce::Colour (c.getGreen(), c.getBlue(), c.getRed(), c.getAlpha()); }

void ColourTable::applySet (int n)
{
    // The remainder of a negative number is negative in C++, hence the second step: -1 gives -1,
    // then 8, the last set.
    n = ((n % numColourSets) + numColourSets) % numColourSets;
    // Raised first, or a flag cleared by an earlier set would stay off in the next one.
    flagA = flagB = flagC = true;
    setIndex = n;

    const Set* source = nullptr;
    int rotations = 0;
    switch (n)
    {
        case 0: source = &vornaleBlue; break;
        case 1: source = &primaDonna; break;
        case 2:
        case 3:
        case 4:
            // Green and pink are the blue set with its channels turned once or twice.
            source = &darkAndBlue;
            rotations = n - 2;
            break;
        case 5: source = &primaBlue; break;
        case 6: source = &redAndBlue; break;
        case 7: source = &boltoBlue; break;
        default: source = &modernRetro; break;
    }
    for (int i = 0; i < numColourRoles; ++i)
    {
        auto c = juce::Colour ((*source)[(size_t) i]);
        for (int r = 0; r < rotations; ++r)
            c = rotateChannels (c);
        colours[(size_t) i] = c;
    }
    if (n == 6)
        flagA = flagB = false;
    if (n == 8)
        flagC = false;
}

const ColourTable& ColourTable::processDefault()
{
    static const ColourTable table;
    return table;
}

namespace
{
// Relative luminance, 0 for black to 1 for white. The sRGB curve has to be undone before the
// channels are weighted.
double luminance (juce::Colour c) noexcept
{
    const auto linear = [] (float v) { return v <= 0.03928f ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear (c.getFloatRed()) + 0.7152 * linear (c.getFloatGreen()) + 0.0722 * linear (c.getFloatBlue());
}

// The order of the arguments does not matter. Black against white gives 1.05 / 0.05, or 21.
double contrast (double a, double b) noexcept { return (std::max (a, b) + 0.05) / (std::min (a, b) + 0.05); }
} // namespace

juce::Colour readableOn (juce::Colour ground, juce::Colour preferred) noexcept
{
    const double g = luminance (ground);
    // A margin over 4.5:1: the textures laid over grounds move them a little.
    if (contrast (g, luminance (preferred)) >= 5.0)
        return preferred;
    // 0.0 and 1.0 are the luminances of black and white. The choice turns at a ground of about
    // 0.18, where both reach about 4.58:1, so the result never falls below that.
    return contrast (g, 0.0) >= contrast (g, 1.0) ? juce::Colours::black : juce::Colours::white;
}

// Out of range gives an empty name; the index is not wrapped as in applySet.
const char* colourSetName (int set) noexcept { return set >= 0 && set < numColourSets ? setNames[set] : ""; }

} // namespace mavik
