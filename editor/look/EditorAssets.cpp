/*
 * Looks up embedded files by name, decodes the images and typefaces, and shares one set of them
 * among all holders. The constructor does all the decoding, so later calls only hand out what is
 * there. Missing data leads to a substitute image or a default font.
 */
#include "editor/look/EditorAssets.h"

#include <cstring>
#include <mutex>

namespace mavik
{
namespace
{
// The match is exact, including case; null when no entry has the name.
const EmbeddedAsset* findAsset (const char* name)
{
    for (int i = 0; i < numEditorAssets; ++i)
        if (std::strcmp (editorAssetTable[i].name, name) == 0)
            return &editorAssetTable[i];
    return nullptr;
}

// The size serves only the substitute; a decoded image keeps its own.
juce::Image decode (const char* name, int w, int h)
{
    if (const auto* a = findAsset (name))
    {
        auto image = juce::ImageFileFormat::loadFrom (a->data, (size_t) a->size);
        if (image.isValid())
            return image;
    }
    // Never happens in a correct build; a plain grey keeps every drawing path valid.
    juce::Image plain (juce::Image::ARGB, w, h, false);
    // The image was created without clearing, so its pixels are undefined until this call.
    plain.clear (plain.getBounds(), juce::Colour (0xff808080));
    return plain;
}

juce::Typeface::Ptr typeface (const char* name)
{
    if (const auto* a = findAsset (name))
        return juce::Typeface::createSystemTypefaceFor (a->data, (size_t) a->size);
    return nullptr;
}
} // namespace

EditorAssets::EditorAssets() : regular (typeface ("Play_Regular_ttf")), bold (typeface ("Play_Bold_ttf"))
{
    images[EditorImage::brushedMetal] = decode ("brushed_metal_png", 1280, 800);
    images[EditorImage::turnedMetal] = decode ("turned_metal_png", 900, 900);
    images[EditorImage::panelClouds] = decode ("panel_clouds_png", 1280, 800);
    images[EditorImage::grainTile] = decode ("grain_tile_png", 24, 24);
}

std::shared_ptr<const EditorAssets> EditorAssets::get()
{
    // Shared while any editor is open, freed with the last one: nothing of JUCE's
    // graphics outlives the editors into the library's shutdown.
    static std::mutex lock;
    static std::weak_ptr<const EditorAssets> cache;
    // Held through creation, so two callers arriving together cannot decode the set twice.
    const std::lock_guard<std::mutex> g (lock);
    // Testing and taking ownership are one step here, so the last holder cannot free the set in
    // between.
    if (auto existing = cache.lock())
        return existing;
    auto created = std::make_shared<const EditorAssets>();
    cache = created;
    return created;
}

juce::Font EditorAssets::font (float height, bool useBold) const
{
    // A missing bold face falls back to the regular one, and without that the default font is used
    // at the same height.
    const auto& face = useBold && bold != nullptr ? bold : regular;
    if (face == nullptr)
        return juce::Font (height);
    return juce::Font (face).withHeight (height);
}

EditorFonts EditorFonts::fromAssets (const EditorAssets& assets)
{
    return { assets.font (9.0f), assets.font (14.0f), assets.font (17.0f), assets.font (29.0f, true) };
}

} // namespace mavik
