#include "SampleGuides.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include "ColourSeam.h"

namespace mv::guidegen {

namespace {

constexpr int64_t kCreationDate = 1767225600;  // 2026-01-01, fixed so that builds repeat
constexpr int kPerPage = 7;

std::string format(const char* pattern, auto... values) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// Places colours page by page; a new series starts on the next page, leaving spacers.
class Layout {
public:
    explicit Layout(Guide& guide) : guide_(guide) {}
    void startSeries() { next_ = ((next_ + kPerPage - 1) / kPerPage) * kPerPage; }
    // Leaves the next place empty, a spacer.
    void skip() { ++next_; }
    // A colour made from its sRGB value, whose Lab is what the engine makes of it.
    GuideColour& add(const Triple& rgb, std::string number, std::string name) {
        return add(rgb, labFromSRGB(rgb), std::move(number), std::move(name));
    }
    GuideColour& add(const Triple& rgb, const Triple& lab, std::string number, std::string name) {
        GuideColour c;
        c.bookOrder = ++next_;
        c.number = std::move(number);
        c.name = std::move(name);
        c.company = "VELTORA";
        c.pageLabel = std::to_string((c.bookOrder - 1) / kPerPage + 1);
        c.rgb = rgb;
        c.lab = lab;
        c.lch = lchFromLab(c.lab);
        c.html = format("#%02X%02X%02X", int(rgb[0]), int(rgb[1]), int(rgb[2]));
        guide_.colours.push_back(std::move(c));
        return guide_.colours.back();
    }

private:
    Guide& guide_;
    int next_ = 0;
};

Guide newGuide(std::string name, std::string uniqueName) {
    Guide guide;
    guide.name = std::move(name);
    guide.uniqueName = std::move(uniqueName);
    guide.colorsPerPage = kPerPage;
    guide.creationDate = kCreationDate;
    return guide;
}

// The largest chroma at this lightness and hue that sRGB still shows.
double gamutChroma(double L, double hue) {
    double inside = 0, outside = 200;
    for (int i = 0; i < 30; ++i) {
        const double c = (inside + outside) / 2;
        (sRGBFromLab(labFromLCh({L, c, hue})) ? inside : outside) = c;
    }
    return inside;
}

std::array<double, 4> referenceCMYK(const Triple& rgb) {
    const double r = rgb[0] / 255, g = rgb[1] / 255, b = rgb[2] / 255;
    const double k = 1 - std::max({r, g, b});
    if (k >= 1) return {0, 0, 0, 100};
    auto ink = [k](double channel) { return std::round(1000 * (1 - channel - k) / (1 - k)) / 10; };
    return {ink(r), ink(g), ink(b), std::round(1000 * k) / 10};
}

// The grey R = G = B whose lightness comes nearest to L.
Triple greyOfLightness(double L) {
    double best = 0, bestMiss = 1e9;
    for (int v = 0; v <= 255; ++v) {
        const double miss = std::fabs(labFromSRGB({double(v), double(v), double(v)})[0] - L);
        if (miss < bestMiss) {
            best = v;
            bestMiss = miss;
        }
    }
    return {best, best, best};
}

// A smooth reflectance curve between a high of 0.72 and a low that falls with the depth (1..7):
// a logistic edge rising or falling at the centre, or a Gaussian band or notch around it. Brighter
// curves would leave sRGB, whose white the engine's Lab places below the D50 white.
Reflectance reflectanceCurve(char shape, int centre, int depth) {
    const double high = 0.72, low = high - 0.095 * depth;
    Reflectance curve;
    for (size_t i = 0; i < curve.size(); ++i) {
        const double nm = 380 + 10 * double(i);
        const double edge = 1 / (1 + std::exp(-(nm - centre) / 18));
        const double band = std::exp(-0.5 * std::pow((nm - centre) / 35, 2));
        const double share = shape == 'R' ? edge : shape == 'F' ? 1 - edge : shape == 'B' ? band : 1 - band;
        // Six digits, as the file keeps them, so that the stored curve gives the stored Lab.
        curve[i] = std::round((low + (high - low) * share) * 1e6) / 1e6;
    }
    return curve;
}

const char* hueWord(double hue) {
    static const char* const words[] = {"Rose", "Coral", "Amber", "Citron", "Lime", "Leaf",
                                        "Jade", "Lagoon", "Sky", "Azure", "Iris", "Plum"};
    return words[int(std::fmod(hue + 15, 360) / 30) % 12];
}

}  // namespace

Guide centroidGuide(const std::string& listPath) {
    std::ifstream in(listPath);
    if (!in) throw std::runtime_error("cannot read " + listPath);
    Guide guide = newGuide("Centroid Atlas", "myveltora.centroid-atlas");
    Layout layout(guide);
    std::string line;
    std::string family;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        std::istringstream fields(line);
        std::string number, name, r, g, b, lineFamily;
        if (!std::getline(fields, number, '\t') || !std::getline(fields, name, '\t') || !std::getline(fields, r, '\t') ||
            !std::getline(fields, g, '\t') || !std::getline(fields, b, '\t') || !std::getline(fields, lineFamily, '\t')) {
            throw std::runtime_error("malformed line in " + listPath + ": " + line);
        }
        if (lineFamily != family) layout.startSeries();
        family = lineFamily;
        layout.add({std::stod(r), std::stod(g), std::stod(b)}, "CA " + number, name);
    }
    return guide;
}

Guide hueCircleGuide() {
    Guide guide = newGuide("Hue Circle", "myveltora.hue-circle");
    Layout layout(guide);
    for (int h = 0; h < 50; ++h) {
        const double hue = h * 7.2;
        for (int level = 0; level < 6; ++level) {
            const double L = 25 + 12 * level;
            const double chroma = gamutChroma(L, hue);
            for (int step = 1; step <= kPerPage; ++step) {
                const Triple lch{L, chroma * step / kPerPage, hue};
                const auto rgb = sRGBFromLab(labFromLCh(lch));
                if (!rgb) throw std::runtime_error("hue circle colour outside sRGB");
                layout.add(*rgb, format("HC %03d-%02d-%d", int(std::lround(hue)), int(L), step),
                           format("%s %d-%d", hueWord(hue), int(L), step));
                guide.colours.back().cmyk = referenceCMYK(*rgb);
            }
        }
    }
    return guide;
}

Guide neutralGuide() {
    Guide guide = newGuide("Neutral Steps", "myveltora.neutral-steps");
    Layout layout(guide);
    for (int L = 5; L <= 95; L += 5) {
        layout.add(greyOfLightness(L), format("NS G%02d", L), format("Grey %d", L));
    }
    // The tints lean away from the sRGB grey of their lightness, which the engine's Lab does not
    // place at a* = b* = 0.
    for (const auto& [hue, word] : {std::pair{70.0, "Warm"}, std::pair{250.0, "Cool"}}) {
        layout.startSeries();
        for (int L = 20; L <= 90; L += 10) {
            const Triple grey = labFromSRGB(greyOfLightness(L));
            const double radians = hue * std::numbers::pi / 180;
            const auto rgb = sRGBFromLab({grey[0], grey[1] + 6 * std::cos(radians), grey[2] + 6 * std::sin(radians)});
            if (!rgb) throw std::runtime_error("neutral tint outside sRGB");
            layout.add(*rgb, format("NS %c%02d", word[0], L), format("%s Grey %d", word, L));
        }
    }
    return guide;
}

Guide spectralGuide() {
    Guide guide = newGuide("Spectral Ramps", "myveltora.spectral-ramps");
    guide.nmStart = 380;
    guide.nmEnd = 730;
    guide.nmStep = 10;
    Layout layout(guide);
    struct Shape {
        char letter;
        const char* word;
        int firstCentre;
    };
    // Rising and falling edges, bands and notches, 11 centres each; a page per shape, deepening
    // from a pale curve to a strong one.
    const Shape shapes[] = {{'R', "Rising", 460}, {'F', "Falling", 420}, {'B', "Band", 440}, {'N', "Notch", 440}};
    for (const Shape& shape : shapes) {
        for (int centre = shape.firstCentre; centre <= shape.firstCentre + 200; centre += 20) {
            layout.startSeries();
            for (int depth = 1; depth <= kPerPage; ++depth) {
                const Reflectance curve = reflectanceCurve(shape.letter, centre, depth);
                const Triple lab = labFromReflectance(curve);
                const auto rgb = sRGBFromLab(lab);
                if (!rgb) {
                    layout.skip();
                    continue;
                }
                GuideColour& c = layout.add(*rgb, lab, format("SR %c%03d-%d", shape.letter, centre, depth),
                                            format("%s %d-%d", shape.word, centre, depth));
                c.reflectance.assign(curve.begin(), curve.end());
            }
        }
    }
    return guide;
}

}  // namespace mv::guidegen
