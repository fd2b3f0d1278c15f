// Build-time generator of the editor's textures, and the table that embeds them
// with the typefaces. Every image is computed here from fixed seeds, so a build
// always makes the same bytes.
//
// usage: generate_images OUTPUT_DIR GENERATED_CPP FONT.ttf...

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
/** A small repeatable generator (xorshift), independent of any library's. */
struct Noise
{
    explicit Noise (uint32_t seed) : state (seed * 2654435761u + 1u) {}
    float next() noexcept // -1..1
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float) (state & 0xffffff) / (float) 0x7fffff - 1.0f;
    }
    uint32_t state;
};

juce::Colour grey (float level, float alpha = 1.0f)
{
    const auto v = (juce::uint8) juce::jlimit (0, 255, (int) std::lround (level * 255.0f));
    return juce::Colour (v, v, v, juce::jlimit (0.0f, 1.0f, alpha));
}

/** Brushed metal: long horizontal streaks of slightly different greys. */
juce::Image brushedMetal (int w, int h, uint32_t seed)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    Noise n (seed);
    std::vector<float> row ((size_t) w), smooth ((size_t) w);
    float rowLevel = 0.0f;
    for (int y = 0; y < h; ++y)
    {
        rowLevel = 0.85f * rowLevel + 0.15f * n.next();
        for (auto& v : row)
            v = n.next();
        // A long one-pole run both ways smears the noise into streaks.
        float a = 0.0f;
        for (int x = 0; x < w; ++x)
            smooth[(size_t) x] = a = 0.93f * a + 0.07f * row[(size_t) x];
        for (int x = w - 1; x >= 0; --x)
            smooth[(size_t) x] = a = 0.93f * a + 0.07f * smooth[(size_t) x];
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, grey (0.5f + 0.18f * rowLevel + 0.9f * smooth[(size_t) x] + 0.04f * n.next()));
    }
    return image;
}

/** Turned metal: concentric rings with fine grain, as on a machined knob cap. */
juce::Image turnedMetal (int size, uint32_t seed)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    Noise n (seed);
    const int rings = size;
    std::vector<float> ring ((size_t) rings);
    float a = 0.0f;
    for (auto& r : ring)
        r = a = 0.7f * a + 0.3f * n.next();
    const float c = (float) size / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float dx = (float) x - c, dy = (float) y - c;
            const float r = std::sqrt (dx * dx + dy * dy);
            const int i = juce::jlimit (0, rings - 1, (int) (r * 1.5f));
            // A soft highlight across the top left, as light falls on a knob.
            const float light = 0.08f * (-(dx + dy) / (c * 1.5f));
            image.setPixelAt (x, y, grey (0.5f + 0.35f * ring[(size_t) i] + light + 0.06f * n.next()));
        }
    return image;
}

/** Soft clouds: a few octaves of smoothed value noise, for large panels. */
juce::Image clouds (int w, int h, uint32_t seed)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    std::vector<float> sum ((size_t) (w * h), 0.0f);
    float amplitude = 0.5f;
    for (int cell = 160; cell >= 5; cell /= 2, amplitude *= 0.55f)
    {
        Noise n (seed + (uint32_t) cell);
        const int gw = w / cell + 2, gh = h / cell + 2;
        std::vector<float> grid ((size_t) (gw * gh));
        for (auto& g : grid)
            g = n.next();
        for (int y = 0; y < h; ++y)
        {
            const float fy = (float) y / (float) cell;
            const int y0 = (int) fy;
            const float ty = fy - (float) y0, sy = ty * ty * (3.0f - 2.0f * ty);
            for (int x = 0; x < w; ++x)
            {
                const float fx = (float) x / (float) cell;
                const int x0 = (int) fx;
                const float tx = fx - (float) x0, sx = tx * tx * (3.0f - 2.0f * tx);
                auto at = [&] (int gx, int gy) { return grid[(size_t) (gy * gw + gx)]; };
                const float top = at (x0, y0) + (at (x0 + 1, y0) - at (x0, y0)) * sx;
                const float bottom = at (x0, y0 + 1) + (at (x0 + 1, y0 + 1) - at (x0, y0 + 1)) * sx;
                sum[(size_t) (y * w + x)] += amplitude * (top + (bottom - top) * sy);
            }
        }
    }
    Noise grain (seed ^ 0x5bd1e995u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, grey (0.5f + 0.45f * sum[(size_t) (y * w + x)] + 0.05f * grain.next()));
    return image;
}

/** A seamless tile of fine grain. */
juce::Image grainTile (int size, uint32_t seed)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    Noise n (seed);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.setPixelAt (x, y, grey (0.5f + 0.35f * n.next()));
    return image;
}

bool writePng (const juce::Image& image, const std::string& path)
{
    juce::File file (path);
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

struct Entry
{
    std::string name, path;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: generate_images OUTPUT_DIR GENERATED_CPP FONT.ttf...\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<Entry> entries;
    auto add = [&] (const std::string& name, const juce::Image& image) {
        const auto path = dir + "/" + name + ".png";
        if (! writePng (image, path))
        {
            std::fprintf (stderr, "generate_images: cannot write %s\n", path.c_str());
            std::exit (1);
        }
        entries.push_back ({ name + "_png", path });
    };
    add ("brushed_metal", brushedMetal (1280, 800, 11u));
    add ("turned_metal", turnedMetal (900, 23u));
    add ("panel_clouds", clouds (1280, 800, 37u));
    add ("grain_tile", grainTile (24, 41u));
    for (int i = 3; i < argc; ++i)
    {
        const juce::File font (argv[i]);
        if (! font.existsAsFile())
        {
            std::fprintf (stderr, "generate_images: no typeface at %s\n", argv[i]);
            return 1;
        }
        entries.push_back ({ font.getFileName().replaceCharacters ("-.", "__").toStdString(), font.getFullPathName().toStdString() });
    }

    // The checksum of every embedded byte is part of the code, so a compiler cache
    // can never reuse an object built from other images or typefaces.
    uint64_t checksum = 1469598103934665603ull;
    for (const auto& e : entries)
    {
        std::ifstream in (e.path, std::ios::binary);
        char c;
        while (in.get (c))
            checksum = (checksum ^ (uint8_t) c) * 1099511628211ull;
    }
    std::ofstream cpp (argv[2]);
    cpp << "// Generated by resources/generate_images.cpp. Do not edit.\n"
           "#include \"editor/look/EditorAssets.h\"\n\n"
           "namespace mavik { extern const char* const editorAssetChecksum; const char* const editorAssetChecksum = \""
        << std::hex << checksum << std::dec << "\"; }\n\n";
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto sym = "mavik_editor_asset_" + std::to_string (i);
        cpp << "__asm__ (\".section .rodata\\n.balign 16\\n.hidden " << sym << "\\n.hidden " << sym << "_end\\n"
            << sym << ":\\n"
            << ".incbin \\\"" << entries[i].path << "\\\"\\n"
            << sym << "_end:\\n.previous\\n\");\n";
        cpp << "extern \"C\" const unsigned char " << sym << "[];\nextern \"C\" const unsigned char " << sym << "_end[];\n";
    }
    cpp << "\nnamespace mavik\n{\nconst EmbeddedAsset editorAssetTable[] = {\n";
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto sym = "mavik_editor_asset_" + std::to_string (i);
        cpp << "    { \"" << entries[i].name << "\", " << sym << ", (int) (" << sym << "_end - " << sym << ") },\n";
    }
    cpp << "};\nconst int numEditorAssets = " << entries.size() << ";\n} // namespace mavik\n";
    std::printf ("generated %zu editor assets into %s\n", entries.size(), dir.c_str());
    return 0;
}
