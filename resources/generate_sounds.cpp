// Synthesises the instrument's embedded sounds (kick, hat, snare, cymbal and misc
// one-shots and thumps) as WAV files, plus a short text note, and writes a C++
// source that embeds them in resource order. Deterministic: every sound comes
// from a seeded generator, so each build embeds the same bytes.
//
// usage: generate_sounds OUTPUT_DIR GENERATED_CPP

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

struct Format
{
    int channels = 1;
    int bits = 16;
    int rate = 44100;
    int frames = 6615;
};

using Channels = std::vector<std::vector<float>>;

class Noise
{
public:
    explicit Noise (unsigned seed) : rng (seed) {}
    float white() { return dist (rng); }
    float uniform (float lo, float hi) { return lo + (hi - lo) * (0.5f * (dist (rng) + 1.0f)); }

private:
    std::mt19937 rng;
    std::uniform_real_distribution<float> dist { -1.0f, 1.0f };
};

/** One-pole low-pass / high-pass pair for shaping noise. */
struct OnePole
{
    float k = 0.1f, s = 0.0f;
    OnePole (double corner, int rate) : k ((float) (1.0 - std::exp (-2.0 * pi * corner / rate))) {}
    float low (float x) { return s += (x - s) * k; }
    float high (float x) { return x - low (x); }
};

/** Two-pole resonator (a ringing mode) excited by its input. */
struct Resonator
{
    double a1, a2, y1 = 0.0, y2 = 0.0, gain;
    Resonator (double frequency, double decaySeconds, int rate)
    {
        const double r = std::exp (-1.0 / (decaySeconds * rate));
        a1 = 2.0 * r * std::cos (2.0 * pi * frequency / rate);
        a2 = -r * r;
        gain = 1.0 - r;
    }
    float process (float x)
    {
        const double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return (float) y;
    }
};

float envelope (int i, int rate, double attackSeconds, double decaySeconds)
{
    const double t = (double) i / rate;
    const double attack = attackSeconds > 0.0 ? std::min (1.0, t / attackSeconds) : 1.0;
    return (float) (attack * std::exp (-t / decaySeconds));
}

/** A short fade at the very end so no sound stops with a click. */
void fadeTail (Channels& c, int rate)
{
    for (auto& ch : c)
    {
        const int n = std::min ((int) ch.size(), rate / 200);
        for (int i = 0; i < n; ++i)
            ch[ch.size() - 1 - (size_t) i] *= (float) i / (float) n;
    }
}

void normalise (Channels& c, float peakTarget)
{
    float peak = 0.0f;
    for (auto& ch : c)
        for (float x : ch)
            peak = std::max (peak, std::abs (x));
    if (peak > 0.0f)
        for (auto& ch : c)
            for (float& x : ch)
                x *= peakTarget / peak;
}

//==============================================================================
// Sound recipes. Each takes the format and a seed and returns the channels.

Channels kick (const Format& f, unsigned seed)
{
    Noise noise (seed);
    const double startHz = noise.uniform (140.0f, 320.0f);
    const double endHz = noise.uniform (38.0f, 62.0f);
    const double sweep = noise.uniform (0.012f, 0.045f);
    const double decay = noise.uniform (0.018f, 0.045f);
    const double clickLevel = noise.uniform (0.15f, 0.9f);
    const double clickCorner = noise.uniform (1500.0f, 7000.0f);
    const double drive = noise.uniform (1.0f, 3.0f);

    Channels c ((size_t) f.channels, std::vector<float> ((size_t) f.frames));
    double phase = 0.0;
    OnePole clickTone (clickCorner, f.rate);
    for (int i = 0; i < f.frames; ++i)
    {
        const double t = (double) i / f.rate;
        const double hz = endHz + (startHz - endHz) * std::exp (-t / sweep);
        phase += 2.0 * pi * hz / f.rate;
        const double body = std::sin (phase) * std::exp (-t / decay);
        const double click = clickTone.low (noise.white()) * clickLevel * std::exp (-t / 0.003);
        const float x = (float) std::tanh (drive * (body + click)) / (float) std::tanh (drive);
        for (size_t ch = 0; ch < c.size(); ++ch)
            c[ch][(size_t) i] = x * (ch == 0 ? 1.0f : 0.97f);
    }
    return c;
}

/** Metallic noise: square-ish partials at inharmonic ratios plus band-limited noise. */
Channels metal (const Format& f, unsigned seed, double decaySeconds, double brightness, double noiseShare)
{
    Noise noise (seed);
    const double base = noise.uniform (300.0f, 560.0f);
    static const double ratios[] = { 1.0, 1.342, 1.589, 1.843, 2.141, 2.697 };
    Channels c ((size_t) f.channels, std::vector<float> ((size_t) f.frames));
    for (size_t ch = 0; ch < c.size(); ++ch)
    {
        double phases[6] = {};
        OnePole hp1 (brightness, f.rate), hp2 (brightness, f.rate), top1 (10000.0, f.rate), top2 (14000.0, f.rate);
        const double detune = ch == 0 ? 1.0 : 1.0031;
        for (int i = 0; i < f.frames; ++i)
        {
            double partials = 0.0;
            for (int p = 0; p < 6; ++p)
            {
                phases[p] += base * ratios[p] * detune / f.rate;
                phases[p] -= std::floor (phases[p]);
                partials += phases[p] < 0.5 ? 1.0 : -1.0;
            }
            const float mixed = (float) ((1.0 - noiseShare) * partials / 6.0 + noiseShare * noise.white());
            // Two high-passes take the body out; two low-passes keep the top from hissing.
            const float shaped = top2.low (top1.low (hp2.high (hp1.high (mixed))));
            c[ch][(size_t) i] = shaped * envelope (i, f.rate, 0.0005, decaySeconds);
        }
    }
    return c;
}

Channels snare (const Format& f, unsigned seed, double decaySeconds)
{
    Noise noise (seed);
    const double tone1 = noise.uniform (170.0f, 230.0f);
    const double tone2 = tone1 * noise.uniform (1.55f, 1.8f);
    const double toneShare = noise.uniform (0.5f, 0.75f);
    const double noiseCorner = noise.uniform (900.0f, 1800.0f);
    const double topCorner = noise.uniform (4000.0f, 6500.0f);
    Channels c ((size_t) f.channels, std::vector<float> ((size_t) f.frames));
    // The snares rattle as a band of noise; both sides share it, slightly delayed.
    std::vector<float> rattle ((size_t) f.frames);
    {
        OnePole hp (noiseCorner, f.rate), lp1 (topCorner, f.rate), lp2 (topCorner, f.rate);
        for (int i = 0; i < f.frames; ++i)
            rattle[(size_t) i] = lp2.low (lp1.low (hp.high (noise.white()))) * envelope (i, f.rate, 0.0005, decaySeconds);
    }
    for (size_t ch = 0; ch < c.size(); ++ch)
    {
        double p1 = 0.0, p2 = 0.0;
        for (int i = 0; i < f.frames; ++i)
        {
            const double t = (double) i / f.rate;
            p1 += 2.0 * pi * tone1 * (1.0 + 0.3 * std::exp (-t / 0.01)) / f.rate;
            p2 += 2.0 * pi * tone2 / f.rate;
            const double body = (std::sin (p1) + 0.5 * std::sin (p2)) * std::exp (-t / (decaySeconds * 0.45));
            const size_t r = (size_t) std::max (0, i - (int) ch * 7);
            c[ch][(size_t) i] = (float) (toneShare * body + (1.0 - toneShare) * 2.5 * rattle[r]);
        }
    }
    return c;
}

/** Tuned percussion: a struck resonator pair (wood, bell, clave-like) or a shaker. */
Channels misc (const Format& f, unsigned seed, int variant)
{
    Noise noise (seed);
    const double hz[] = { 820.0, 540.0, 2400.0, 1700.0, 380.0, 0.0, 3200.0 };
    const int v = variant % 7;
    const double decay = (double) f.frames / f.rate / 5.0;
    std::vector<float> mono ((size_t) f.frames);
    Resonator a (hz[v] > 0 ? hz[v] : 6000.0, decay, f.rate), b ((hz[v] > 0 ? hz[v] : 6000.0) * 1.48, decay * 0.6, f.rate);
    OnePole hp (4000.0, f.rate);
    for (int i = 0; i < f.frames; ++i)
    {
        const float strike = i < 24 ? noise.white() : 0.0f;
        if (hz[v] > 0)
            mono[(size_t) i] =
                a.process (strike) * 30.0f + b.process (strike) * 18.0f + 0.05f * noise.white() * envelope (i, f.rate, 0.0, 0.004);
        else
            mono[(size_t) i] = hp.high (noise.white()) * envelope (i, f.rate, 0.008, decay);
    }
    Channels c ((size_t) f.channels, mono);
    if (c.size() > 1)
        for (auto& x : c[1])
            x *= 0.93f;
    return c;
}

//==============================================================================
void writeWav (const std::string& path, const Format& f, Channels c)
{
    fadeTail (c, f.rate);
    normalise (c, 0.89f);
    const int bytesPerSample = f.bits / 8;
    const uint32_t dataBytes = (uint32_t) (f.frames * f.channels * bytesPerSample);

    std::vector<uint8_t> out;
    auto u32 = [&] (uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back ((uint8_t) (v >> (8 * i)));
    };
    auto u16 = [&] (uint16_t v) {
        out.push_back ((uint8_t) v);
        out.push_back ((uint8_t) (v >> 8));
    };
    auto tag = [&] (const char* t) { out.insert (out.end(), t, t + 4); };

    tag ("RIFF");
    u32 (36 + dataBytes);
    tag ("WAVE");
    tag ("fmt ");
    u32 (16);
    u16 (1);
    u16 ((uint16_t) f.channels);
    u32 ((uint32_t) f.rate);
    u32 ((uint32_t) (f.rate * f.channels * bytesPerSample));
    u16 ((uint16_t) (f.channels * bytesPerSample));
    u16 ((uint16_t) f.bits);
    tag ("data");
    u32 (dataBytes);

    // Triangular dither keeps quiet tails smooth; the seed keeps it repeatable.
    std::mt19937 ditherRng (1234);
    std::uniform_real_distribution<double> d (-0.5, 0.5);
    const double full = f.bits == 16 ? 32767.0 : 8388607.0;
    for (int i = 0; i < f.frames; ++i)
    {
        for (int ch = 0; ch < f.channels; ++ch)
        {
            const double v = std::clamp ((double) c[(size_t) ch][(size_t) i] * full + d (ditherRng) + d (ditherRng), -full - 1.0, full);
            const auto s = (int32_t) std::lround (v);
            for (int b = 0; b < bytesPerSample; ++b)
                out.push_back ((uint8_t) (s >> (8 * b)));
        }
    }
    std::ofstream file (path, std::ios::binary);
    file.write ((const char*) out.data(), (std::streamsize) out.size());
}

struct Entry
{
    std::string name; // resource name, for example "kick_1_wav"
    std::string file; // file written into the output folder
};

} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: generate_sounds OUTPUT_DIR GENERATED_CPP\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<Entry> entries;
    auto add = [&] (const std::string& name, const Format& f, const Channels& c) {
        const std::string file = name.substr (0, name.size() - 4) + ".wav";
        writeWav (dir + "/" + file, f, c);
        entries.push_back ({ name, file });
    };

    // Cymbal thumps: stereo, 2.1 to 8.3 s.
    {
        const char* names[] = { "cymbalthump_cymbal_11_wav",         "cymbalthump_cymbal1_stretched_wav",
                                "cymbalthump_cymbal2_stretched_wav", "cymbalthump_cymbal3_stretched_wav",
                                "cymbalthump_cymbal4_stretched_wav", "cymbalthump_cymbal5_stretched_wav",
                                "cymbalthump_cymbal6_wav",           "cymbalthump_cymbal7_stretched_wav",
                                "cymbalthump_cymbal8_wav",           "cymbalthump_cymbal9_wav",
                                "cymbalthump_cymbal10_wav" };
        const int frames[] = { 92928, 367125, 301056, 264600, 220500, 330750, 132300, 352800, 176400, 154350, 198450 };
        for (int i = 0; i < 11; ++i)
        {
            Format f { 2, i % 3 == 1 ? 24 : 16, 44100, frames[i] };
            const double decay = (double) frames[i] / 44100.0 / 4.5;
            add (names[i], f, metal (f, 100u + (unsigned) i, decay, 2500.0 + 300.0 * i, 0.55));
        }
    }
    // Hat samples: stereo 16 bit.
    {
        const char* names[] = { "DD_Hat4_wav", "DD_Hat6_wav", "DD_Hat36_wav", "DD_Hat45_wav" };
        const int frames[] = { 15504, 19845, 24255, 28136 };
        for (int i = 0; i < 4; ++i)
        {
            Format f { 2, 16, 44100, frames[i] };
            add (names[i], f, metal (f, 200u + (unsigned) i, 0.05 + 0.04 * i, 5500.0 + 700.0 * i, 0.6));
        }
    }
    // The text note no feature reads: exactly 129 bytes.
    {
        std::string note = "VemoMavik2 sounds: every sample here was synthesised by the build from seeded generators, no recordings.";
        note.resize (128, ' ');
        note += "\n";
        std::ofstream (dir + "/files.txt", std::ios::binary) << note;
        entries.push_back ({ "files_txt", "files.txt" });
    }
    // Hi-hat thumps: hat1-4 stereo, hat5-7 mono, 16 bit.
    {
        const int frames[] = { 15504, 20286, 25578, 30429, 35280, 40131, 45602 };
        for (int i = 0; i < 7; ++i)
        {
            Format f { i < 4 ? 2 : 1, 16, 44100, frames[i] };
            add ("hihatthump_hat" + std::to_string (i + 1) + "_wav", f,
                 metal (f, 300u + (unsigned) i, 0.08 + 0.05 * i, 4000.0 + 600.0 * (i % 4), 0.5));
        }
    }
    // Hi-hat one-shots.
    {
        const Format formats[] = {
            { 1, 16, 44100, 441 }, { 2, 16, 44100, 2205 }, { 1, 24, 44100, 3528 }, { 2, 24, 44100, 4410 }, { 1, 16, 44100, 6615 }
        };
        for (int i = 0; i < 5; ++i)
            add ("hihat_" + std::to_string (i + 1) + "_wav", formats[i],
                 metal (formats[i], 400u + (unsigned) i, (double) formats[i].frames / 44100.0 / 4.0, 7000.0, 0.65));
    }
    // Kick one-shots: 1-13 mono 16 bit; 14-22 stereo (14 at 48 kHz, 20 and 22 at 24 bit).
    for (int i = 1; i <= 22; ++i)
    {
        Format f { i <= 13 ? 1 : 2, (i == 20 || i == 22) ? 24 : 16, i == 14 ? 48000 : 44100, 6615 };
        if (i == 7)
            f.frames = 4410;
        if (i == 11)
            f.frames = 5512;
        if (i == 14)
            f.frames = 7200;
        add ("kick_" + std::to_string (i) + "_wav", f, kick (f, 500u + (unsigned) i));
    }
    // Misc one-shots: 1, 2 mono 16 bit; 3-7 stereo 24 bit.
    {
        const int frames[] = { 2002, 3087, 4410, 5292, 6615, 6174, 2646 };
        for (int i = 1; i <= 7; ++i)
        {
            Format f { i <= 2 ? 1 : 2, i <= 2 ? 16 : 24, 44100, frames[i - 1] };
            add ("misc_" + std::to_string (i) + "_wav", f, misc (f, 600u + (unsigned) i, i - 1));
        }
    }
    // Snare one-shots: 1-4 mono, 5-11 stereo, 9 and 10 at 24 bit.
    {
        const int frames[] = { 1643, 2205, 3087, 3969, 4851, 5292, 5733, 6174, 6615, 6615, 4410 };
        for (int i = 1; i <= 11; ++i)
        {
            Format f { i <= 4 ? 1 : 2, (i == 9 || i == 10) ? 24 : 16, 44100, frames[i - 1] };
            add ("snare_" + std::to_string (i) + "_wav", f, snare (f, 700u + (unsigned) i, (double) f.frames / 44100.0 / 3.5));
        }
    }
    // Snare thumps: stereo 16 bit, 7500 frames; snare5 45000; snare7 at 48 kHz, 6.4 s.
    for (int i = 1; i <= 7; ++i)
    {
        Format f { 2, 16, i == 7 ? 48000 : 44100, i == 5 ? 45000 : (i == 7 ? 307200 : 7500) };
        const double decay = i == 7 ? 1.2 : (double) f.frames / (double) f.rate / 3.0;
        add ("snarethump_snare" + std::to_string (i) + "_wav", f, snare (f, 800u + (unsigned) i, decay));
    }

    // The embedding source: each file pulled in by the assembler, listed in resource order.
    // The checksum of every byte is part of the code, so a compiler cache can never
    // reuse an object built from other sounds.
    uint64_t checksum = 1469598103934665603ull;
    for (const auto& e : entries)
    {
        std::ifstream in (dir + "/" + e.file, std::ios::binary);
        char c;
        while (in.get (c))
            checksum = (checksum ^ (uint8_t) c) * 1099511628211ull;
    }
    std::ofstream cpp (argv[2]);
    cpp << "// Generated by resources/generate_sounds.cpp. Do not edit.\n"
           "#include \"samples/EmbeddedResources.h\"\n\n"
           "namespace mavik { extern const char* const embeddedResourceChecksum; const char* const embeddedResourceChecksum = \""
        << std::hex << checksum << std::dec << "\"; }\n\n";
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto sym = "mavik_resource_" + std::to_string (i);
        cpp << "__asm__ (\".section .rodata\\n.balign 16\\n.hidden " << sym << "\\n.hidden " << sym << "_end\\n"
            << sym << ":\\n"
            << ".incbin \\\"" << dir << "/" << entries[i].file << "\\\"\\n"
            << sym << "_end:\\n.previous\\n\");\n";
        cpp << "extern \"C\" const unsigned char " << sym << "[];\nextern \"C\" const unsigned char " << sym << "_end[];\n";
    }
    cpp << "\nnamespace mavik\n{\nconst EmbeddedResource embeddedResourceTable[] = {\n";
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto sym = "mavik_resource_" + std::to_string (i);
        cpp << "    { \"" << entries[i].name << "\", " << sym << ", (int) (" << sym << "_end - " << sym << ") },\n";
    }
    cpp << "};\nconst int numEmbeddedResources = " << entries.size() << ";\n} // namespace mavik\n";
    std::printf ("generated %zu resources into %s\n", entries.size(), dir.c_str());
    return 0;
}
