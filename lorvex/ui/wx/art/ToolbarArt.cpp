// Draws the six toolbar pictograms (40 x 36, normal, disabled and hot) and writes them as
// RGBA byte arrays for the program to embed. Run at build time; nothing here is a toolkit.
//
// Shapes are described in image coordinates (x right, y down, 0 … 40 and 0 … 36) and
// rasterised with 8 x 8 samples per pixel, painted over each other in order.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 36;
constexpr int kSamples = 8;
constexpr double kPi = 3.14159265358979323846;

struct Colour {
    double r, g, b;
};

Colour Hex(uint32_t rgb) {
    return Colour{static_cast<double>((rgb >> 16) & 0xFF), static_cast<double>((rgb >> 8) & 0xFF),
                  static_cast<double>(rgb & 0xFF)};
}

struct Point {
    double x, y;
};

using Inside = std::function<bool(double x, double y)>;

struct Pixel {
    double r = 0, g = 0, b = 0, a = 0;  // premultiplied
};

class Canvas {
public:
    Canvas() : m_pixels(kWidth * kHeight) {}

    void Paint(const Inside& inside, Colour colour, double opacity = 1.0) {
        for (int py = 0; py < kHeight; ++py) {
            for (int px = 0; px < kWidth; ++px) {
                int hits = 0;
                for (int sy = 0; sy < kSamples; ++sy) {
                    for (int sx = 0; sx < kSamples; ++sx) {
                        const double x = px + (sx + 0.5) / kSamples;
                        const double y = py + (sy + 0.5) / kSamples;
                        if (inside(x, y)) ++hits;
                    }
                }
                if (hits == 0) continue;
                const double a = opacity * hits / (kSamples * kSamples);
                Pixel& p = m_pixels[static_cast<size_t>(py * kWidth + px)];
                p.r = colour.r * a + p.r * (1 - a);
                p.g = colour.g * a + p.g * (1 - a);
                p.b = colour.b * a + p.b * (1 - a);
                p.a = a + p.a * (1 - a);
            }
        }
    }

    // Straight (not premultiplied) RGBA bytes.
    std::vector<uint8_t> Rgba(const std::function<Colour(Colour)>& tone, double opacity) const {
        std::vector<uint8_t> out;
        out.reserve(m_pixels.size() * 4);
        for (const Pixel& p : m_pixels) {
            Colour c{0, 0, 0};
            if (p.a > 0) c = tone(Colour{p.r / p.a, p.g / p.a, p.b / p.a});
            auto byte = [](double v) {
                return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            };
            out.push_back(byte(c.r));
            out.push_back(byte(c.g));
            out.push_back(byte(c.b));
            out.push_back(byte(p.a * opacity * 255));
        }
        return out;
    }

private:
    std::vector<Pixel> m_pixels;
};

// --- shapes -------------------------------------------------------------------------------

Inside Polygon(std::vector<Point> points) {
    return [points = std::move(points)](double x, double y) {
        int winding = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            const Point& a = points[i];
            const Point& b = points[(i + 1) % points.size()];
            const double cross = (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
            if (a.y <= y) {
                if (b.y > y && cross > 0) ++winding;
            } else if (b.y <= y && cross < 0) {
                --winding;
            }
        }
        return winding != 0;
    };
}

Inside Circle(double cx, double cy, double r) {
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

// Angles in degrees, clockwise on screen from the +x axis; the arc runs from `from` to `to`.
Inside Arc(double cx, double cy, double r_in, double r_out, double from, double to) {
    return [=](double x, double y) {
        const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (d2 < r_in * r_in || d2 > r_out * r_out) return false;
        double angle = std::atan2(y - cy, x - cx) * 180 / kPi;
        double span = to - from;
        double rel = std::fmod(angle - from + 720, 360);
        return rel <= span;
    };
}

Inside Segment(Point a, Point b, double half_width) {
    return [=](double x, double y) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double px = a.x + t * dx - x, py = a.y + t * dy - y;
        return px * px + py * py <= half_width * half_width;
    };
}

Inside RoundRect(double x0, double y0, double x1, double y1, double radius) {
    return [=](double x, double y) {
        if (x < x0 || x > x1 || y < y0 || y > y1) return false;
        const double cx = std::clamp(x, x0 + radius, x1 - radius);
        const double cy = std::clamp(y, y0 + radius, y1 - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}

Inside Minus(Inside a, Inside b) {
    return [=](double x, double y) { return a(x, y) && !b(x, y); };
}

Inside Union(std::vector<Inside> parts) {
    return [parts = std::move(parts)](double x, double y) {
        for (const auto& p : parts) {
            if (p(x, y)) return true;
        }
        return false;
    };
}

// An arrowhead at the end of an arc that runs clockwise (`clockwise`) or not.
Inside ArcHead(double cx, double cy, double r, double at, bool clockwise, double length,
               double half_width) {
    const double t = at * kPi / 180;
    const Point p{cx + r * std::cos(t), cy + r * std::sin(t)};
    const double dir = clockwise ? 1 : -1;
    const Point tangent{-std::sin(t) * dir, std::cos(t) * dir};
    const Point normal{std::cos(t), std::sin(t)};
    return Polygon({{p.x + tangent.x * length, p.y + tangent.y * length},
                    {p.x + normal.x * half_width - tangent.x * 1.0,
                     p.y + normal.y * half_width - tangent.y * 1.0},
                    {p.x - normal.x * half_width - tangent.x * 1.0,
                     p.y - normal.y * half_width - tangent.y * 1.0}});
}

Inside Grown(const Inside& shape, double by) {
    // Samples the shape around the point: good enough for outlines of a pixel or two.
    return [=](double x, double y) {
        for (int i = 0; i < 12; ++i) {
            const double a = i * kPi / 6;
            if (shape(x + by * std::cos(a), y + by * std::sin(a))) return true;
        }
        return shape(x, y);
    };
}

// --- palette and pictograms ----------------------------------------------------------------

const Colour kBlue = Hex(0x2F6FB7);
const Colour kBlueDark = Hex(0x1B4478);
const Colour kBlueLight = Hex(0xD6E6F7);
const Colour kGreen = Hex(0x2E9E48);
const Colour kGreenDark = Hex(0x1C6B2F);
const Colour kOrange = Hex(0xE2861C);
const Colour kOrangeDark = Hex(0x9C560B);
const Colour kSlate = Hex(0x5B6875);
const Colour kSlateDark = Hex(0x38424C);
const Colour kWhite = Hex(0xFFFFFF);

void Outlined(Canvas& canvas, const Inside& shape, Colour fill, Colour outline,
              double width = 1.2) {
    canvas.Paint(Grown(shape, width), outline);
    canvas.Paint(shape, fill);
}

// Set IP: an address tag reading "IP" on a small network.
void DrawSetIp(Canvas& c) {
    c.Paint(Segment({20, 26}, {20, 31}, 1.1), kSlateDark);
    c.Paint(Segment({8, 31}, {32, 31}, 1.1), kSlateDark);
    for (double x : {8.0, 20.0, 32.0})
        Outlined(c, RoundRect(x - 3, 29, x + 3, 35, 1), kBlueLight, kSlateDark, 0.9);
    Outlined(c, RoundRect(4, 3, 36, 26, 4), kBlue, kBlueDark);
    c.Paint(Segment({13, 8.5}, {13, 21}, 1.7), kWhite);
    c.Paint(Segment({19.5, 8.5}, {19.5, 21}, 1.7), kWhite);
    c.Paint(Union({Arc(23, 12.2, 2.1, 5.3, -90, 90),
                   Polygon({{19.5, 6.9}, {23, 6.9}, {23, 10.3}, {19.5, 10.3}}),
                   Polygon({{19.5, 14.1}, {23, 14.1}, {23, 17.5}, {19.5, 17.5}})}),
            kWhite);
}

// Additional function: a gear with a plus badge.
void DrawAdditionalFunction(Canvas& c) {
    std::vector<Point> gear;
    const int teeth = 8;
    for (int i = 0; i < teeth; ++i) {
        const double base = i * 2 * kPi / teeth;
        const double step = 2 * kPi / teeth;
        for (auto [fraction, radius] :
             {std::pair{0.0, 10.2}, {0.18, 10.2}, {0.27, 14.0}, {0.60, 14.0}, {0.69, 10.2}}) {
            const double a = base + fraction * step;
            gear.push_back({18 + radius * std::cos(a), 17 + radius * std::sin(a)});
        }
    }
    Outlined(c, Minus(Polygon(gear), Circle(18, 17, 4.6)), kSlate, kSlateDark);
    c.Paint(Arc(18, 17, 4.6, 6.0, 0, 360), kSlateDark);
    Outlined(c, Circle(30, 27, 7.2), kGreen, kGreenDark);
    c.Paint(Segment({30, 23}, {30, 31}, 1.5), kWhite);
    c.Paint(Segment({26, 27}, {34, 27}, 1.5), kWhite);
}

// Update: an arrow going up out of a chip.
void DrawUpdate(Canvas& c) {
    for (double y : {21.0, 25.0, 29.0}) {
        c.Paint(Segment({7.5, y}, {32.5, y}, 1.0), kSlateDark);
    }
    Outlined(c, RoundRect(11, 17, 29, 34, 2.5), kSlate, kSlateDark);
    c.Paint(RoundRect(14, 20, 26, 31, 1.5), Hex(0x7F8C99));
    const Inside arrow = Union({Polygon(
        {{20, 1.5}, {30.5, 12.5}, {24, 12.5}, {24, 25}, {16, 25}, {16, 12.5}, {9.5, 12.5}})});
    c.Paint(Grown(arrow, 2.0), kWhite);
    Outlined(c, arrow, kGreen, kGreenDark);
}

// Restore default: a counter-clockwise arrow around a house.
void DrawRestoreDefault(Canvas& c) {
    const double cx = 20, cy = 19, r = 12.5;
    const Inside arc = Arc(cx, cy, r - 2.4, r + 2.4, -45, 245);
    const Inside head = ArcHead(cx, cy, r, -45, false, 7.5, 6.2);
    Outlined(c, Union({arc, head}), kOrange, kOrangeDark);
    const Inside house =
        Polygon({{20, 11.5}, {27, 18}, {25, 18}, {25, 25.5}, {15, 25.5}, {15, 18}, {13, 18}});
    Outlined(c, house, kBlue, kBlueDark, 1.0);
    c.Paint(RoundRect(18.5, 20.5, 21.5, 25.5, 0.5), kWhite);
}

// Device list style: a table with a header and ticked rows.
void DrawListStyle(Canvas& c) {
    Outlined(c, RoundRect(4, 5, 36, 32, 2.5), kWhite, kSlateDark);
    c.Paint(Union({RoundRect(4.6, 5.6, 35.4, 12, 2),
                   Polygon({{4.6, 9}, {35.4, 9}, {35.4, 12}, {4.6, 12}})}),
            kBlue);
    for (double y : {18.7, 25.3}) c.Paint(Segment({5, y}, {35, y}, 0.45), Hex(0x9AA6B2));
    c.Paint(Segment({14, 12}, {14, 31.5}, 0.45), Hex(0x9AA6B2));
    for (double y : {15.4, 22.0, 28.6}) {
        c.Paint(Union({Segment({6.8, y}, {8.6, y + 1.8}, 0.9),
                       Segment({8.6, y + 1.8}, {11.8, y - 1.8}, 0.9)}),
                kGreen);
        c.Paint(Segment({17, y}, {y > 20 ? 26.0 : 31.0, y}, 0.9), kSlate);
    }
}

// Refresh: two clockwise arrows chasing each other.
void DrawRefresh(Canvas& c) {
    const double cx = 20, cy = 18, r = 12.0;
    const Inside first =
        Union({Arc(cx, cy, r - 2.3, r + 2.3, 195, 320), ArcHead(cx, cy, r, 320, true, 7.0, 6.0)});
    const Inside second =
        Union({Arc(cx, cy, r - 2.3, r + 2.3, 15, 140), ArcHead(cx, cy, r, 140, true, 7.0, 6.0)});
    Outlined(c, first, kGreen, kGreenDark);
    Outlined(c, second, kGreen, kGreenDark);
}

Colour Normal(Colour c) {
    return c;
}

Colour Hot(Colour c) {
    // Brighter and a little more vivid.
    const double mean = (c.r + c.g + c.b) / 3;
    auto tone = [&](double v) { return std::min(255.0, (mean + (v - mean) * 1.15) * 1.12 + 6); };
    return Colour{tone(c.r), tone(c.g), tone(c.b)};
}

Colour Disabled(Colour c) {
    const double luminance = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    const double grey = 150 + luminance * 0.36;
    return Colour{grey, grey, grey};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.inc\n", argv[0]);
        return 2;
    }
    // In toolbar order: 32777, 32778, 32776, 32784, 32783, 32785.
    const std::array<void (*)(Canvas&), 6> pictograms = {DrawSetIp,     DrawAdditionalFunction,
                                                         DrawUpdate,    DrawRestoreDefault,
                                                         DrawListStyle, DrawRefresh};
    std::string out;
    out += "// Generated at build time by lorvex/ui/wx/art/ToolbarArt.cpp; do not edit.\n";
    out += "// [button][state: normal, disabled, hot][40 x 36 RGBA, rows top down]\n";
    out += "static const unsigned char kToolbarArt[6][3][" + std::to_string(kWidth * kHeight * 4) +
           "] = {\n";
    for (auto draw : pictograms) {
        Canvas canvas;
        draw(canvas);
        out += "{\n";
        const std::array<std::vector<uint8_t>, 3> states = {
            canvas.Rgba(Normal, 1.0), canvas.Rgba(Disabled, 0.85), canvas.Rgba(Hot, 1.0)};
        for (const auto& rgba : states) {
            out += "{";
            for (size_t i = 0; i < rgba.size(); ++i) {
                if (i % 32 == 0) out += "\n";
                out += std::to_string(rgba[i]);
                out += ',';
            }
            out += "},\n";
        }
        out += "},\n";
    }
    out += "};\n";
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
