#include "plugin/KitDocument.h"

#include "plugin/StateKeys.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mavik
{
namespace
{
namespace Key = StateKeys;

constexpr int maximumNestingDepth = 16;

/** The integer after the last "_" of a tag, or -1 when it does not end in one. */
int suffixNumber (const juce::String& tag)
{
    const auto digits = tag.fromLastOccurrenceOf ("_", false, false);
    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return -1;
    return digits.getIntValue();
}

std::unique_ptr<PointArray> readCurvePoints (const juce::XmlElement* element)
{
    if (element == nullptr)
        return nullptr;
    auto points = std::make_unique<PointArray>();
    points->fill (0.0);
    for (const auto* child : element->getChildIterator())
    {
        const int n = suffixNumber (child->getTagName());
        if (n < 0 || n >= (int) points->size())
            continue;
        const double v = child->getDoubleAttribute (Key::curvePointValue, 0.0);
        (*points)[(size_t) n] = std::isfinite (v) ? v : 0.0;
    }
    return points;
}

void readSequencerCells (const juce::XmlElement& root, KitDocument& doc)
{
    if (const auto* element = root.getChildByName (Key::sequencerElement))
    {
        doc.cellForm = KitDocument::CellForm::element;
        for (const auto* child : element->getChildIterator())
        {
            const auto tag = child->getTagName();
            const int k = suffixNumber (tag);
            if (k < 0 || k >= SequencerData::numCells)
                continue;
            if (tag.contains ("trig"))
                doc.cells.push_back ({ k, true, false });
            else if (tag.contains ("open"))
                doc.cells.push_back ({ k, false, true });
        }
        return;
    }
    // An older form kept the cells as attributes of the root.
    if (root.hasAttribute (Key::legacyFirstCell))
    {
        doc.cellForm = KitDocument::CellForm::attributes;
        for (int k = 0; k < SequencerData::numCells; ++k)
        {
            const auto trig = Key::cellTrigger (k);
            if (root.hasAttribute (trig))
                doc.cells.push_back ({ k, root.getBoolAttribute (trig), root.getBoolAttribute (Key::cellOpen (k)) });
        }
    }
}

void writeCurvePoints (juce::XmlElement& root, const PointArray& points, const juce::String& name)
{
    auto* element = root.createNewChildElement (name);
    for (size_t n = 0; n < points.size(); ++n)
        if (points[n] != 0.0)
            element->createNewChildElement (Key::curvePoint ((int) n))->setAttribute (Key::curvePointValue, formatStateNumber (points[n]));
}
} // namespace

juce::String& KitDocument::grainOf (Slot& slot, DrumKind kind) noexcept
{
    return const_cast<juce::String&> (grainOf (static_cast<const Slot&> (slot), kind));
}

const juce::String& KitDocument::grainOf (const Slot& slot, DrumKind kind) noexcept
{
    static const juce::String none;
    switch (kind)
    {
        case DrumKind::hihat: return slot.hihatGrain;
        case DrumKind::snare: return slot.snareGrain;
        case DrumKind::cymbal: return slot.cymbalGrain;
        default: return none;
    }
}

juce::String serializeKitDocument (const KitDocument& doc)
{
    juce::XmlElement root (Key::root);
    root.setAttribute (Key::dataVersion, 1);
    for (int i = 0; i < numParameters; ++i)
        if (const auto& value = doc.parameters[(size_t) i])
            root.setAttribute (Key::parameter (i), formatStateNumber (*value));

    for (int i = 0; i < numPlayableSlots; ++i)
    {
        const auto& slot = doc.slots[(size_t) i];
        root.setAttribute (Key::slotKind (i), toInt (slot.kind));
        if (slot.kind == DrumKind::kick)
        {
            root.setAttribute (Key::thumpName (i), slot.thumpName);
            root.setAttribute (Key::thumpPath (i), slot.thumpPath);
            // Stands after the first kick's sounds, as it always has.
            root.setAttribute (Key::lastOpenedThumpFileOrDir, doc.lastOpenedThumpFileOrDir);
        }
        else if (const auto key = Key::grainName (slot.kind, i); key.isNotEmpty())
            root.setAttribute (key, KitDocument::grainOf (slot, slot.kind));
        else if (slot.kind == DrumKind::sample)
        {
            if (slot.sampleBytes.getSize() > 0)
                root.setAttribute (Key::sampleData (i), juce::Base64::toBase64 (slot.sampleBytes.getData(), slot.sampleBytes.getSize()));
            if (slot.samplePath.isNotEmpty())
                root.setAttribute (Key::samplePath (i), slot.samplePath);
        }
    }

    // The curves follow every slot's attributes, as elements.
    for (int i = 0; i < numPlayableSlots; ++i)
    {
        const auto& slot = doc.slots[(size_t) i];
        if (slot.kind == DrumKind::sample && slot.sampleCurve != nullptr)
            writeCurvePoints (root, *slot.sampleCurve, Key::sampleCurve (i));
        else if (slot.kind == DrumKind::flex && slot.ampCurve != nullptr && slot.pitchCurve != nullptr)
        {
            writeCurvePoints (root, *slot.ampCurve, Key::ampCurve (i));
            writeCurvePoints (root, *slot.pitchCurve, Key::pitchCurve (i));
        }
    }

    for (int j = 0; j < numEngineSlots; ++j)
        root.setAttribute (Key::group (j), doc.groups[(size_t) j]);

    root.setAttribute (Key::sequencerMode, doc.sequencerOn ? 1 : 0);
    root.setAttribute (Key::sequencerShuffle, formatStateNumber (doc.shuffle));
    auto* cells = root.createNewChildElement (Key::sequencerElement);
    for (const auto& cell : doc.cells)
    {
        if (! cell.trigger)
            continue;
        cells->createNewChildElement (Key::cellTrigger (cell.index))->addTextElement ("y");
        if (cell.open)
            cells->createNewChildElement (Key::cellOpen (cell.index))->addTextElement ("y");
    }

    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    return root.toString (format);
}

juce::String formatStateNumber (double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.20g", value);
    return juce::String (text);
}

juce::MemoryBlock decodeBase64Leniently (const juce::String& text)
{
    juce::MemoryBlock out;
    juce::MemoryOutputStream stream (out, false);
    uint32_t bits = 0;
    int held = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        int v;
        if (c >= 'A' && c <= 'Z')
            v = (int) (c - 'A');
        else if (c >= 'a' && c <= 'z')
            v = (int) (c - 'a') + 26;
        else if (c >= '0' && c <= '9')
            v = (int) (c - '0') + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '\n' || c == '\r' || c == ' ')
            continue;
        else
            break; // padding or garbage: the rest is not data
        bits = (bits << 6) | (uint32_t) v;
        held += 6;
        if (held >= 8)
        {
            held -= 8;
            stream.writeByte ((char) ((bits >> held) & 0xff));
        }
    }
    stream.flush();
    return out;
}

bool instructionsOnlyBeforeTheRoot (const char* text, size_t length)
{
    // The root's start tag: the first '<' that opens neither an instruction nor a
    // declaration or comment.
    size_t i = 0;
    while (i + 1 < length)
    {
        if (text[i] == '<' && text[i + 1] == '?')
        {
            const auto* end = std::search (text + i, text + length, "?>", "?>" + 2);
            i = end == text + length ? length : (size_t) (end - text) + 2;
        }
        else if (text[i] == '<' && text[i + 1] == '!')
        {
            const bool comment = length - i >= 4 && std::strncmp (text + i, "<!--", 4) == 0;
            const char* close = comment ? "-->" : ">";
            const auto* end = std::search (text + i, text + length, close, close + std::strlen (close));
            i = end == text + length ? length : (size_t) (end - text) + std::strlen (close);
        }
        else if (text[i] == '<')
            break;
        else
            ++i;
    }
    const char* pi = "<?";
    return std::search (text + i, text + length, pi, pi + 2) == text + length;
}

bool withinNestingDepth (const char* text, size_t length, int maximumDepth)
{
    int depth = 0;
    size_t i = 0;
    auto skipPast = [&] (const char* end) {
        const auto* found = std::search (text + i, text + length, end, end + std::strlen (end));
        i = found == text + length ? length : (size_t) (found - text) + std::strlen (end);
    };
    while (i < length)
    {
        if (text[i++] != '<' || i >= length)
            continue;
        if (text[i] == '/')
        {
            depth = std::max (0, depth - 1);
            continue;
        }
        if (text[i] == '!' || text[i] == '?')
        {
            // Declarations, comments, character data and instructions hold no
            // elements, whatever their text looks like.
            const auto startsWith = [&] (const char* s) {
                return length - i >= std::strlen (s) && std::strncmp (text + i, s, std::strlen (s)) == 0;
            };
            skipPast (startsWith ("!--") ? "-->" : startsWith ("![CDATA[") ? "]]>" : ">");
            continue;
        }
        // A start tag, to its '>' outside quotes; "/>" closes it at once.
        char quote = 0, previous = 0;
        for (; i < length; ++i)
        {
            const char c = text[i];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
            {
                if (previous != '/' && ++depth > maximumDepth)
                    return false;
                break;
            }
            previous = c;
        }
    }
    return true;
}

std::optional<KitDocument> parseKitDocument (const void* data, int sizeInBytes)
{
    // The largest state (ten sample slots of the longest sounds) is far below this;
    // a larger one would make the parser and the decoders hold gigabytes.
    if (data == nullptr || sizeInBytes <= 0 || sizeInBytes > maximumStateBytes)
        return std::nullopt;

    // The text ends at the first zero byte, as the host may hand over a terminated block.
    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) ::strnlen (bytes, (size_t) sizeInBytes);
    if (! juce::CharPointer_UTF8::isValidString (bytes, length))
        return std::nullopt;

    // A truncated or damaged document is refused whole: loading what the lenient
    // parser salvages would zero every parameter it lost. The parser does not flag
    // a start tag cut off at the end, hence the last check.
    const auto text = juce::String::fromUTF8 (bytes, length);
    // A saved state is three elements deep and never defines entities. Anything
    // deeper would make the parser recurse without bound, and entities built from
    // entities would make it grow without bound: both are refused before parsing.
    // JUCE's parser never returns from an instruction ("<?...?>") inside an element
    // when text follows it; a saved state has none past its declaration.
    if (text.containsIgnoreCase ("<!ENTITY") || ! withinNestingDepth (bytes, (size_t) length, maximumNestingDepth)
        || ! instructionsOnlyBeforeTheRoot (bytes, (size_t) length))
        return std::nullopt;
    juce::XmlDocument document (text);
    const auto root = document.getDocumentElement();
    if (root == nullptr || document.getLastParseError().isNotEmpty() || ! text.trimEnd().endsWithChar ('>'))
        return std::nullopt;

    KitDocument doc;
    // One pass over the root's attributes: asking the element for each of 2048
    // names would scan its list 2048 times. The first "param_N" of each N counts.
    juce::NamedValueSet attributes;
    attributes.setFromXmlAttributes (*root);
    for (int a = 0; a < attributes.size(); ++a)
    {
        const auto name = attributes.getName (a).toString();
        if (! name.startsWith (Key::parameterPrefix) || attributes.getValueAt (a).isBinaryData())
            continue;
        const auto digits = name.substring ((int) std::strlen (Key::parameterPrefix));
        if (digits.isEmpty() || digits.length() > 5 || ! digits.containsOnly ("0123456789"))
            continue;
        const int i = digits.getIntValue();
        if (i >= numParameters || juce::String (i) != digits || doc.parameters[(size_t) i])
            continue;
        // Values outside 0..1 (or not numbers) would reach the voices as they are.
        const double value = attributes.getValueAt (a).toString().getDoubleValue();
        doc.parameters[(size_t) i] = std::isfinite (value) ? juce::jlimit (0.0, 1.0, value) : 0.0;
    }

    doc.lastOpenedThumpFileOrDir = root->getStringAttribute (Key::lastOpenedThumpFileOrDir);
    for (int i = 0; i < numPlayableSlots; ++i)
    {
        auto& slot = doc.slots[(size_t) i];
        slot.kind = drumKindFromInt (root->getIntAttribute (Key::slotKind (i), 0));
        slot.thumpName = root->getStringAttribute (Key::thumpName (i));
        slot.thumpPath = root->getStringAttribute (Key::thumpPath (i));
        // Every grain key is kept, whatever the slot's kind: a kind's own one is applied.
        for (const auto grainKind : { DrumKind::hihat, DrumKind::snare, DrumKind::cymbal })
            KitDocument::grainOf (slot, grainKind) = root->getStringAttribute (Key::grainName (grainKind, i));
        slot.sampleBytes = decodeBase64Leniently (root->getStringAttribute (Key::sampleData (i)));
        slot.samplePath = root->getStringAttribute (Key::samplePath (i));
        slot.sampleCurve = readCurvePoints (root->getChildByName (Key::sampleCurve (i)));
        slot.ampCurve = readCurvePoints (root->getChildByName (Key::ampCurve (i)));
        slot.pitchCurve = readCurvePoints (root->getChildByName (Key::pitchCurve (i)));
    }

    for (int j = 0; j < numEngineSlots; ++j)
        doc.groups[(size_t) j] = root->getIntAttribute (Key::group (j), 0) == 1 ? 1 : 0;

    doc.sequencerOn = root->getBoolAttribute (Key::sequencerMode, false);
    const double shuffle = root->getDoubleAttribute (Key::sequencerShuffle, 0.0);
    doc.shuffle = std::isfinite (shuffle) ? (float) juce::jlimit (0.0, 1.0, shuffle) : 0.0f;
    readSequencerCells (*root, doc);
    return doc;
}

} // namespace mavik
