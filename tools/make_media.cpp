// Draws the game's 18 pictures and saves them as BMP files, and the desktop
// icon as PNG files.
//
// Usage: make_media [directory [icon directory]]
//        (defaults "media" and "packaging/icons", from the source root)
//
// Every picture is drawn on the mask colour pink (255, 0, 255), which the
// game draws as transparent. Shapes are drawn with Allegro at four times the
// picture's resolution so that inner edges can be smoothed; edges against the
// pink are always hard, so no pinkish fringe shows over the game's trails.

#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int sub = 4;  // sub-pixels per pixel and axis for the shape masks
constexpr double pi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// Colours and small maths

struct Rgb {
  double r, g, b;
};

Rgb operator*(Rgb c, double k) { return {c.r * k, c.g * k, c.b * k}; }
Rgb operator+(Rgb a, Rgb c) { return {a.r + c.r, a.g + c.g, a.b + c.b}; }
Rgb mix(Rgb a, Rgb c, double t) { return a * (1 - t) + c * t; }

double lerp(double a, double b, double t) { return a + (b - a) * t; }
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double smoothstep(double e0, double e1, double v) {
  double t = clamp01((v - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// Colour from a list of stops at positions 0 ... 1.
Rgb gradient(const std::vector<std::pair<double, Rgb>> &stops, double t) {
  if (t <= stops.front().first) return stops.front().second;
  for (size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].first) {
      double u = (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first);
      return mix(stops[i - 1].second, stops[i].second, u);
    }
  }
  return stops.back().second;
}

struct Vec3 {
  double x, y, z;
};
Vec3 normalized(Vec3 v) {
  double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}
double dot(Vec3 a, Vec3 c) { return a.x * c.x + a.y * c.y + a.z * c.z; }

// Light from the upper left, in front of the screen; the eye looks along z.
const Vec3 light = normalized({-0.5, -0.7, 0.75});
const Vec3 half_vector = normalized({light.x, light.y, light.z + 1});

// Diffuse and specular terms for a surface normal.
struct Lit {
  double diffuse, specular;
};
Lit shade(Vec3 n, double shininess) {
  n = normalized(n);
  return {std::max(0.0, dot(n, light)), std::pow(std::max(0.0, dot(n, half_vector)), shininess)};
}

struct Pt {
  double x, y;
};

// ---------------------------------------------------------------------------
// Shapes: coverage masks drawn with Allegro into an 8-bit bitmap at `sub`
// times the picture's resolution.

class Shape {
 public:
  Shape(int w, int h) : w_(w), h_(h), hi_(create_bitmap_ex(8, w * sub, h * sub)) {
    clear_to_color(hi_, 0);
  }
  Shape(const Shape &other) : Shape(other.w_, other.h_) {
    blit(other.hi_, hi_, 0, 0, 0, 0, hi_->w, hi_->h);
  }
  Shape &operator=(const Shape &) = delete;
  ~Shape() { destroy_bitmap(hi_); }

  // Drawn as a fine polygon: Allegro's own filled ellipses have one-pixel
  // nubs at their four extremes, which would show as bumps once scaled down.
  void ellipse(double cx, double cy, double rx, double ry, bool on = true) {
    std::vector<Pt> pts;
    const int steps = 96;
    for (int i = 0; i < steps; ++i) {
      double a = 2 * pi * i / steps;
      pts.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    poly(pts, on);
  }
  void circle(double cx, double cy, double r, bool on = true) { ellipse(cx, cy, r, r, on); }
  void rect(double x0, double y0, double x1, double y1, bool on = true) {
    rectfill(hi_, len(x0), len(y0), len(x1) - 1, len(y1) - 1, on);
  }
  void poly(const std::vector<Pt> &pts, bool on = true) {
    std::vector<int> xy;
    for (const Pt &q : pts) {
      xy.push_back(at(q.x));
      xy.push_back(at(q.y));
    }
    polygon(hi_, static_cast<int>(pts.size()), xy.data(), on);
  }
  void tri(Pt a, Pt b, Pt c, bool on = true) {
    triangle(hi_, at(a.x), at(a.y), at(b.x), at(b.y), at(c.x), at(c.y), on);
  }
  // A stroke of half-width t from a to b; round ends unless asked otherwise.
  void segment(Pt a, Pt b, double t, bool round_a = true, bool round_b = true, bool on = true) {
    double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    if (l > 0) {
      double nx = -dy / l * t, ny = dx / l * t;
      poly({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}},
           on);
    }
    if (round_a) circle(a.x, a.y, t, on);
    if (round_b) circle(b.x, b.y, t, on);
  }
  // Text in Allegro's 8 x 8 font, each font pixel `scale` pixels wide.
  void text(double x, double y, const std::string &s, int scale) {
    BITMAP *small = create_bitmap_ex(8, 8 * static_cast<int>(s.size()), 8);
    clear_to_color(small, 0);
    textout_ex(small, font, s.c_str(), 0, 0, 1, -1);
    masked_stretch_blit(small, hi_, 0, 0, small->w, small->h, at(x), at(y), small->w * scale * sub,
                        small->h * scale * sub);
    destroy_bitmap(small);
  }

  bool hi_on(int x, int y) const { return hi_->line[y][x] != 0; }
  // Fraction of the pixel (x, y) covered, 0 ... 1.
  double cover(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
    int n = 0;
    for (int j = 0; j < sub; ++j)
      for (int i = 0; i < sub; ++i) n += hi_on(x * sub + i, y * sub + j);
    return n / double(sub * sub);
  }

  void add(const Shape &o) {
    combine(o, [](bool a, bool b) { return a || b; });
  }
  void cut(const Shape &o) {
    combine(o, [](bool a, bool b) { return a && !b; });
  }
  void keep(const Shape &o) {
    combine(o, [](bool a, bool b) { return a && b; });
  }

  // The shape moved by (dx, dy) pixels.
  Shape shifted(double dx, double dy) const {
    Shape s(w_, h_);
    blit(hi_, s.hi_, 0, 0, len(dx), len(dy), hi_->w, hi_->h);
    return s;
  }
  // The shape grown by d pixels in every direction (a round outline).
  Shape grown(double d) const {
    std::vector<double> dist = squared_distance_to(true);
    Shape s(w_, h_);
    double limit = d * sub * d * sub;
    for (int y = 0; y < hi_->h; ++y)
      for (int x = 0; x < hi_->w; ++x) s.hi_->line[y][x] = dist[y * hi_->w + x] <= limit;
    return s;
  }
  // Distance in pixels from each pixel centre to the outside of the shape.
  std::vector<double> depth() const {
    std::vector<double> dist = squared_distance_to(false);
    std::vector<double> out(w_ * h_);
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x)
        out[y * w_ + x] = std::sqrt(dist[(y * sub + sub / 2) * hi_->w + x * sub + sub / 2]) / sub;
    return out;
  }

 private:
  static int at(double v) { return static_cast<int>(std::lround(v * sub - 0.5)); }
  static int len(double v) { return static_cast<int>(std::lround(v * sub)); }

  void combine(const Shape &o, bool (*op)(bool, bool)) {
    for (int y = 0; y < hi_->h; ++y)
      for (int x = 0; x < hi_->w; ++x) hi_->line[y][x] = op(hi_on(x, y), o.hi_on(x, y));
  }

  // Squared distance (in sub-pixels) from every sub-pixel to the nearest
  // sub-pixel whose state is `target`, by two passes of the exact 1-D
  // distance transform of lower envelopes of parabolas.
  std::vector<double> squared_distance_to(bool target) const {
    const int W = hi_->w, H = hi_->h;
    const double far = 1e20;
    std::vector<double> f(W * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) f[y * W + x] = hi_on(x, y) == target ? 0 : far;
    std::vector<double> line(std::max(W, H)), out(std::max(W, H)), z(std::max(W, H) + 1);
    std::vector<int> v(std::max(W, H));
    auto pass = [&](int n) {
      int k = 0;
      v[0] = 0;
      z[0] = -far;
      z[1] = far;
      for (int q = 1; q < n; ++q) {
        auto meet = [&](int r) {
          return ((line[q] + double(q) * q) - (line[r] + double(r) * r)) / (2.0 * q - 2.0 * r);
        };
        double s = meet(v[k]);
        while (s <= z[k]) s = meet(v[--k]);
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = far;
      }
      k = 0;
      for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q) ++k;
        out[q] = double(q - v[k]) * (q - v[k]) + line[v[k]];
      }
    };
    for (int x = 0; x < W; ++x) {
      for (int y = 0; y < H; ++y) line[y] = f[y * W + x];
      pass(H);
      for (int y = 0; y < H; ++y) f[y * W + x] = out[y];
    }
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) line[x] = f[y * W + x];
      pass(W);
      for (int x = 0; x < W; ++x) f[y * W + x] = out[x];
    }
    return f;
  }

  int w_, h_;
  BITMAP *hi_;
};

// ---------------------------------------------------------------------------
// Canvas: the picture being painted, pixel by pixel, before it becomes a
// BITMAP. A pixel is either transparent (pink) or solid.

using Paint = std::function<Rgb(double x, double y)>;

class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), colour_(w * h), solid_(w * h, false) {}

  int w() const { return w_; }
  int h() const { return h_; }
  bool solid(int x, int y) const { return solid_[y * w_ + x]; }
  const Rgb &colour(int x, int y) const { return colour_[y * w_ + x]; }

  // Pixels at least half covered take the paint; the rest stay as they are.
  // Used wherever a shape's edge may meet the transparent pink.
  void fill_hard(const Shape &s, const Paint &paint) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x)
        if (s.cover(x, y) >= 0.5) set(x, y, paint(x + 0.5, y + 0.5));
  }
  // Blends the paint over solid pixels by coverage (smooth inner edges);
  // transparent pixels are only painted when at least half covered.
  void fill_soft(const Shape &s, const Paint &paint) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        double c = s.cover(x, y);
        if (c <= 0) continue;
        int i = y * w_ + x;
        if (solid_[i]) {
          colour_[i] = mix(colour_[i], paint(x + 0.5, y + 0.5), c);
        } else if (c >= 0.5) {
          set(x, y, paint(x + 0.5, y + 0.5));
        }
      }
  }
  // A shape in the usual dress: a hard outline of width `outline` in a dark
  // colour, then the body blended smoothly into it.
  void fill_outlined(const Shape &s, double outline, Rgb dark, const Paint &paint) {
    fill_hard(s.grown(outline), [&](double, double) { return dark; });
    fill_soft(s, paint);
  }
  // Copies the solid pixels of another canvas with its top-left at (ox, oy).
  void stamp(const Canvas &o, int ox, int oy) {
    for (int y = 0; y < o.h_; ++y)
      for (int x = 0; x < o.w_; ++x) {
        int tx = ox + x, ty = oy + y;
        if (tx < 0 || ty < 0 || tx >= w_ || ty >= h_ || !o.solid_[y * o.w_ + x]) continue;
        set(tx, ty, o.colour_[y * o.w_ + x]);
      }
  }

  // The finished picture: a 32-bit bitmap, pink where transparent. A solid
  // colour that would round to the pink itself is nudged off it.
  BITMAP *to_bitmap() const {
    BITMAP *bmp = create_bitmap(w_, h_);
    const int pink = makecol(255, 0, 255);
    clear_to_color(bmp, pink);
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        if (!solid_[y * w_ + x]) continue;
        const Rgb &c = colour_[y * w_ + x];
        int r = byte(c.r), g = byte(c.g), b = byte(c.b);
        if (makecol(r, g, b) == pink) g = 1;
        putpixel(bmp, x, y, makecol(r, g, b));
      }
    return bmp;
  }

 private:
  static int byte(double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); }
  void set(int x, int y, Rgb c) {
    colour_[y * w_ + x] = c;
    solid_[y * w_ + x] = true;
  }

  int w_, h_;
  std::vector<Rgb> colour_;
  std::vector<bool> solid_;
};

// ---------------------------------------------------------------------------
// Strokes: polylines with a thickness, shaded as round tubes.

struct Seg {
  Pt a, b;
};

class Strokes {
 public:
  explicit Strokes(double half_width) : t_(half_width) {}

  void path(const std::vector<Pt> &pts) {
    for (size_t i = 1; i < pts.size(); ++i) segs_.push_back({pts[i - 1], pts[i]});
  }

  // Draws every stroke into a shape, with round ends and joints.
  void draw(Shape &s) const {
    for (const Seg &g : segs_) s.segment(g.a, g.b, t_);
  }

  // Surface normal of the tube at (x, y): leaning away from the nearest
  // point of the centre line, upright on it.
  Vec3 normal(double x, double y) const {
    double best = 1e30;
    Pt near{x, y};
    for (const Seg &g : segs_) {
      double dx = g.b.x - g.a.x, dy = g.b.y - g.a.y;
      double l2 = dx * dx + dy * dy;
      double u = l2 > 0 ? clamp01(((x - g.a.x) * dx + (y - g.a.y) * dy) / l2) : 0;
      Pt q{g.a.x + u * dx, g.a.y + u * dy};
      double d2 = (x - q.x) * (x - q.x) + (y - q.y) * (y - q.y);
      if (d2 < best) {
        best = d2;
        near = q;
      }
    }
    double d = std::sqrt(best);
    double s = std::min(d / t_, 0.97);
    if (d <= 1e-9) return {0, 0, 1};
    return {(x - near.x) / d * s, (y - near.y) / d * s, std::sqrt(1 - s * s)};
  }

 private:
  double t_;
  std::vector<Seg> segs_;
};

// Points of an elliptic arc, angles in degrees, 0 to the right, 90 down.
std::vector<Pt> arc(double cx, double cy, double rx, double ry, double a0, double a1,
                    int steps = 0) {
  if (steps == 0) steps = std::max(6, static_cast<int>(std::abs(a1 - a0) / 10));
  std::vector<Pt> pts;
  for (int i = 0; i <= steps; ++i) {
    double a = (a0 + (a1 - a0) * i / steps) * pi / 180;
    pts.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return pts;
}

std::vector<Pt> join(std::vector<Pt> a, const std::vector<Pt> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Quadratic Bezier curve from p0 to p2 pulled towards p1.
std::vector<Pt> bezier(Pt p0, Pt p1, Pt p2, int steps = 12) {
  std::vector<Pt> pts;
  for (int i = 0; i <= steps; ++i) {
    double t = double(i) / steps, u = 1 - t;
    pts.push_back({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                   u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
  }
  return pts;
}

// ---------------------------------------------------------------------------
// Lettering: the game's own stroke letters for the name, DAY and the digits,
// on a grid 4 units wide (I: 2) and 6 units high.

struct Glyph {
  double width;
  std::vector<std::vector<Pt>> paths;
};

Glyph glyph(char c) {
  const std::vector<Pt> p_bowl =
      join({{0, 0}, {2.4, 0}}, join(arc(2.4, 1.6, 1.6, 1.6, -90, 90), {{0, 3.2}}));
  switch (c) {
    case 'P':
      return {4, {{{0, 6}, {0, 0}}, p_bowl}};
    case 'O':
    case '0':
      return {4, {arc(2, 3, 2, 3, 0, 360, 40)}};
    case 'L':
      return {3.6, {{{0, 0}, {0, 6}, {3.6, 6}}}};
    case 'A':
      return {4, {{{0, 6}, {2, 0}, {4, 6}}, {{0.85, 3.9}, {3.15, 3.9}}}};
    case 'R':
      return {4, {{{0, 6}, {0, 0}}, p_bowl, {{2.0, 3.2}, {4, 6}}}};
    case 'I':
      return {2, {{{1, 0}, {1, 6}}, {{0, 0}, {2, 0}}, {{0, 6}, {2, 6}}}};
    case 'T':
      return {4, {{{0, 0}, {4, 0}}, {{2, 0}, {2, 6}}}};
    case 'Y':
      return {4, {{{0, 0}, {2, 3}, {4, 0}}, {{2, 3}, {2, 6}}}};
    case 'D':
      return {4, {join({{0, 0}, {0, 6}, {1.4, 6}}, join(arc(1.4, 3, 2.6, 3, 90, -90), {{0, 0}}))}};
    case '1':
      return {4, {{{0.6, 1.3}, {2.2, 0}, {2.2, 6}}, {{0.6, 6}, {3.8, 6}}}};
    case '2':
      return {4, {join(arc(2, 1.9, 2, 1.9, 170, 385), {{0, 6}, {4, 6}})}};
    case '3':
      return {4, {join(arc(2, 1.5, 1.8, 1.5, 200, 450), arc(2, 4.45, 2, 1.55, 270, 520))}};
    case '4':
      return {4, {{{3, 6}, {3, 0}, {0, 4.2}, {4, 4.2}}}};
    case '5':
      return {4, {join({{3.8, 0}, {0.5, 0}, {0.25, 2.75}}, arc(2, 4.1, 2, 1.9, 225, 520))}};
    case '6':
      return {4, {bezier({3.6, 0.2}, {0.1, 0.4}, {0.02, 4.1}), arc(2, 4.1, 1.98, 1.9, 0, 360, 36)}};
    case '7':
      return {4, {{{0, 0}, {4, 0}, {1.4, 6}}}};
    case '8':
      return {4, {arc(2, 1.5, 1.7, 1.5, 0, 360, 30), arc(2, 4.35, 2, 1.65, 0, 360, 36)}};
    case '9': {
      Glyph six = glyph('6');
      for (auto &path : six.paths)
        for (Pt &q : path) q = {4 - q.x, 6 - q.y};
      return six;
    }
  }
  return {4, {}};
}

// How a piece of lettering is laid out and dressed.
struct LetterStyle {
  double ux, uy;      // pixels per grid unit across and down
  double half_width;  // of the strokes
  double outline;     // dark rim around the strokes
  double shadow;      // offset of the drop shadow, down and right
  double gap;         // space between letters, beyond their strokes
};

// The lettering's fill: pale gold at the top through gold to orange below,
// shaded as glossy tubes.
Rgb letter_colour(double t) {
  return gradient(
      {{0.0, {255, 250, 200}}, {0.35, {255, 222, 70}}, {0.7, {255, 150, 20}}, {1.0, {225, 70, 10}}},
      t);
}

const Rgb letter_rim{28, 10, 30};
const Rgb letter_shadow{6, 4, 26};

// Total width in pixels of a text set in a style, from the left of the first
// stroke's outline to the right of the last one's shadow.
double text_width(const std::string &s, const LetterStyle &st) {
  double w = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    w += glyph(s[i]).width * st.ux;
    if (i + 1 < s.size()) w += 2 * st.half_width + st.gap;
  }
  return w + 2 * (st.half_width + st.outline) + st.shadow;
}

double text_height(const LetterStyle &st) {
  return 6 * st.uy + 2 * (st.half_width + st.outline) + st.shadow;
}

// Sets a text in the game's lettering with the top-left of its outline at (x, y).
void letter(Canvas &canvas, double x, double y, const std::string &s, const LetterStyle &st) {
  Strokes strokes(st.half_width);
  double pen = x + st.outline + st.half_width;
  double top = y + st.outline + st.half_width;
  for (char c : s) {
    Glyph g = glyph(c);
    for (const auto &path : g.paths) {
      std::vector<Pt> pts;
      for (const Pt &q : path) pts.push_back({pen + q.x * st.ux, top + q.y * st.uy});
      strokes.path(pts);
    }
    pen += g.width * st.ux + 2 * st.half_width + st.gap;
  }
  Shape body(canvas.w(), canvas.h());
  strokes.draw(body);
  Shape rim = body.grown(st.outline);
  canvas.fill_hard(rim.shifted(st.shadow, st.shadow), [](double, double) { return letter_shadow; });
  canvas.fill_hard(rim, [](double, double) { return letter_rim; });
  const double y0 = top - st.half_width, y1 = top + 6 * st.uy + st.half_width;
  canvas.fill_soft(body, [&](double px, double py) {
    Lit l = shade(strokes.normal(px, py), 28);
    Rgb base = letter_colour((py - y0) / (y1 - y0));
    return base * (0.42 + 0.75 * l.diffuse) + Rgb{255, 255, 255} * (0.55 * l.specular);
  });
}

// Text in Allegro's 8 x 8 font, scaled up, in one colour with a dark outline
// and a drop shadow so that it reads over any trail.
void pixel_text(Canvas &canvas, double x, double y, const std::string &s, int scale, Rgb top,
                Rgb bottom) {
  Shape body(canvas.w(), canvas.h());
  body.text(x, y, s, scale);
  Shape rim = body.grown(scale * 0.75);
  canvas.fill_hard(rim.shifted(scale * 0.75, scale * 0.75),
                   [](double, double) { return letter_shadow; });
  canvas.fill_hard(rim, [](double, double) { return letter_rim; });
  const double h = 8.0 * scale;
  canvas.fill_hard(body,
                   [&](double, double py) { return mix(top, bottom, clamp01((py - y) / h)); });
}

// ---------------------------------------------------------------------------
// A fixed hash for the brain's starting noise, so the pictures come out the
// same on every run.

std::uint32_t hash2(int x, int y) {
  std::uint32_t h =
      static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Blurs a w x h field with a Gaussian of deviation sigma, in place.
void blur(std::vector<double> &f, int w, int h, double sigma) {
  const int r = static_cast<int>(std::ceil(sigma * 3));
  std::vector<double> k(2 * r + 1);
  double sum = 0;
  for (int i = -r; i <= r; ++i) sum += k[i + r] = std::exp(-i * i / (2 * sigma * sigma));
  for (double &v : k) v /= sum;
  std::vector<double> tmp(f.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double a = 0;
      for (int i = -r; i <= r; ++i) a += k[i + r] * f[y * w + std::clamp(x + i, 0, w - 1)];
      tmp[y * w + x] = a;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double a = 0;
      for (int i = -r; i <= r; ++i) a += k[i + r] * tmp[std::clamp(y + i, 0, h - 1) * w + x];
      f[y * w + x] = a;
    }
}

// A labyrinth of winding stripes in -1 ... 1: noise sharpened over and over
// with a difference of two blurs, then softened so the stripes rise and fall
// smoothly. The stripe period is about 6.5 times the smaller blur.
std::vector<double> labyrinth(int w, int h, double sigma_near, double sigma_far) {
  std::vector<double> f(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f[y * w + x] = hash2(x + 1000, y + 2000) / 4294967296.0 - 0.5;
  for (int round = 0; round < 40; ++round) {
    std::vector<double> near = f, far = f;
    blur(near, w, h, sigma_near);
    blur(far, w, h, sigma_far);
    for (size_t i = 0; i < f.size(); ++i) f[i] = std::tanh(8 * (near[i] - far[i]));
  }
  blur(f, w, h, 1.8);
  double top = 1e-9;
  for (double v : f) top = std::max(top, std::abs(v));
  for (double &v : f) v /= top;
  return f;
}

// ---------------------------------------------------------------------------
// The pictures

const Rgb white_rgb{255, 255, 255};

// Evil ball: a red spiked mine, exactly 20 x 20 (its size is the catch box).
Canvas draw_evil_ball() {
  const int size = 20;
  const double c = size / 2.0;
  Canvas canvas(size, size);
  Shape spikes(size, size);
  const int count = 8;
  for (int i = 0; i < count; ++i) {
    double a = (i + 0.5) * 2 * pi / count, side = 0.36;
    Pt tip{c + 9.4 * std::cos(a), c + 9.4 * std::sin(a)};
    Pt l{c + 5.5 * std::cos(a - side), c + 5.5 * std::sin(a - side)};
    Pt r{c + 5.5 * std::cos(a + side), c + 5.5 * std::sin(a + side)};
    spikes.tri(tip, l, r);
  }
  Shape core(size, size);
  core.circle(c, c, 6.2);
  Shape all(spikes);
  all.add(core);
  canvas.fill_hard(all.grown(0.8), [](double, double) { return Rgb{30, 0, 8}; });
  canvas.fill_soft(spikes, [&](double x, double y) {
    double d = std::hypot(x - c, y - c) / 9.5;
    return mix(Rgb{150, 10, 20}, Rgb{255, 150, 60}, smoothstep(0.6, 1.0, d));
  });
  canvas.fill_soft(core, [&](double x, double y) {
    double dx = (x - c) / 6.2, dy = (y - c) / 6.2;
    double z = std::sqrt(std::max(0.0, 1 - dx * dx - dy * dy));
    Lit l = shade({dx, dy, z}, 18);
    Rgb base{235, 25, 30};
    return base * (0.25 + 0.85 * l.diffuse) + Rgb{255, 230, 150} * (0.8 * l.specular);
  });
  // Two angry slit eyes glowing yellow.
  Shape eyes(size, size);
  eyes.poly({{6.2, 8.6}, {9.2, 9.6}, {9.0, 10.9}, {6.4, 10.2}});
  eyes.poly({{13.8, 8.6}, {10.8, 9.6}, {11.0, 10.9}, {13.6, 10.2}});
  canvas.fill_soft(eyes, [](double, double) { return Rgb{255, 240, 90}; });
  return canvas;
}

// Good ball: a glossy bright cyan ball, exactly 20 x 20 (times scale, for
// the icons).
Canvas draw_good_ball(double scale = 1) {
  const int size = static_cast<int>(std::lround(20 * scale));
  const double c = size / 2.0, r = 9.0 * scale;
  Canvas canvas(size, size);
  Shape body(size, size);
  body.circle(c, c, r);
  canvas.fill_outlined(body, 0.9 * scale, Rgb{0, 30, 70}, [&](double x, double y) {
    double dx = (x - c) / r, dy = (y - c) / r;
    double z = std::sqrt(std::max(0.0, 1 - dx * dx - dy * dy));
    Lit l = shade({dx, dy, z}, 40);
    Rgb base{80, 232, 255};
    // A little light bounced up from below brightens the lower part.
    double rim = smoothstep(0.2, 1.0, dy) * 0.3;
    return base * (0.45 + 0.7 * l.diffuse) + Rgb{120, 255, 255} * rim +
           white_rgb * (0.9 * l.specular);
  });
  Shape gloss(size, size);
  gloss.ellipse(c - 3.0 * scale, c - 3.6 * scale, 2.6 * scale, 1.7 * scale);
  canvas.fill_soft(gloss, [](double, double) { return white_rgb; });
  return canvas;
}

// Horseshoe magnet, 40 x 40 (times scale, for the icons), opening upwards,
// with silver pole tips.
Canvas draw_magnet(Rgb body_colour, double scale = 1) {
  const int size = static_cast<int>(std::lround(40 * scale));
  Canvas canvas(size, size);
  const double cx = 20 * scale, cy = 21 * scale, outer = 17 * scale, inner = 7 * scale,
               top = 3 * scale, tip = 9.5 * scale;
  const double mid = (outer + inner) / 2, half = (outer - inner) / 2;
  Strokes strokes(half);
  strokes.path(join(join({{cx - mid, top}}, arc(cx, cy, mid, mid, 180, 0, 24)), {{cx + mid, top}}));
  // Two arms with flat ends, joined by the lower half of a ring.
  Shape shape(size, size);
  shape.segment({cx - mid, top}, {cx - mid, cy}, half, false, true);
  shape.segment({cx + mid, top}, {cx + mid, cy}, half, false, true);
  shape.ellipse(cx, cy, outer, outer);
  shape.ellipse(cx, cy, inner, inner, false);
  Shape gap(size, size);
  gap.rect(cx - inner, 0, cx + inner, cy);
  shape.cut(gap);

  canvas.fill_hard(shape.grown(1.0 * scale), [](double, double) { return Rgb{20, 12, 24}; });
  auto tube = [&](Rgb base, double x, double y) {
    Lit l = shade(strokes.normal(x, y), 30);
    return base * (0.35 + 0.8 * l.diffuse) + white_rgb * (0.7 * l.specular);
  };
  canvas.fill_soft(shape, [&](double x, double y) { return tube(body_colour, x, y); });
  Shape tips(size, size);
  tips.rect(0, 0, size, top + tip);
  tips.keep(shape);
  canvas.fill_soft(tips, [&](double x, double y) { return tube(Rgb{215, 222, 235}, x, y); });
  // A dark seam between the tips and the painted body.
  Shape seam(size, size);
  seam.rect(0, top + tip, size, top + tip + scale);
  seam.keep(shape);
  canvas.fill_soft(seam, [](double, double) { return Rgb{40, 30, 40}; });
  return canvas;
}

// Banana, 24 x 24, curved like a smile around the picture's centre so that it
// spins in place when drawn rotated.
Canvas draw_banana() {
  const int size = 24;
  Canvas canvas(size, size);
  const Pt centre{12, 1.5};
  const double radius = 11, a0 = 28, a1 = 152, thick = 5.0;
  auto width_at = [&](double s) { return thick * std::pow(std::sin(pi * s), 0.7) + 0.6; };
  std::vector<Pt> outline;
  const int steps = 40;
  for (int i = 0; i <= steps; ++i) {
    double s = double(i) / steps, a = (a0 + (a1 - a0) * s) * pi / 180;
    double r = radius + width_at(s) * 0.9;
    outline.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
  }
  for (int i = steps; i >= 0; --i) {
    double s = double(i) / steps, a = (a0 + (a1 - a0) * s) * pi / 180;
    double r = radius - width_at(s) * 0.6;
    outline.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
  }
  Shape fruit(size, size);
  fruit.poly(outline);
  // Stem at the left end, dark tip at the right.
  auto on_arc = [&](double deg, double r) {
    return Pt{centre.x + r * std::cos(deg * pi / 180), centre.y + r * std::sin(deg * pi / 180)};
  };
  Shape stem(size, size);
  stem.segment(on_arc(a1 - 4, radius + 0.2), on_arc(a1 + 9, radius + 0.6), 1.3);
  Shape all(fruit);
  all.add(stem);
  canvas.fill_hard(all.grown(0.9), [](double, double) { return Rgb{45, 28, 5}; });
  canvas.fill_soft(fruit, [&](double x, double y) {
    double a = std::atan2(y - centre.y, x - centre.x) * 180 / pi;
    double s = clamp01((a - a0) / (a1 - a0));
    double r = std::hypot(x - centre.x, y - centre.y);
    double w = width_at(s);
    double off = std::clamp((r - radius) / (r > radius ? w * 0.9 : w * 0.6), -0.97, 0.97);
    double nx = std::cos(a * pi / 180) * off, ny = std::sin(a * pi / 180) * off;
    Lit l = shade({nx, ny, std::sqrt(1 - off * off)}, 20);
    Rgb base = mix(Rgb{255, 225, 40}, Rgb{190, 210, 40}, smoothstep(0.75, 1.0, s));
    base = mix(base, Rgb{110, 70, 10}, smoothstep(0.1, 0.0, s));
    // A faint ridge along the banana.
    double ridge = std::exp(-std::pow((off - 0.15) / 0.12, 2)) * 0.12;
    return base * (0.45 + 0.7 * l.diffuse + ridge) + white_rgb * (0.45 * l.specular);
  });
  canvas.fill_soft(stem, [](double, double) { return Rgb{120, 140, 40}; });
  return canvas;
}

// The brain, 220 x 170: seen from the left side, pink-grey with folds.
Canvas draw_brain() {
  const int w = 220, h = 170;
  Canvas canvas(w, h);
  const Rgb rim{85, 35, 55};

  // Brain stem, drawn first: the rest overlaps it.
  Strokes stem_axis(10);
  stem_axis.path({{122, 112}, {130, 156}});
  Shape stem(w, h);
  stem_axis.draw(stem);
  canvas.fill_outlined(stem, 1.3, rim, [&](double x, double y) {
    Lit l = shade(stem_axis.normal(x, y), 12);
    return Rgb{205, 150, 160} * (0.35 + 0.75 * l.diffuse) + white_rgb * (0.2 * l.specular);
  });

  // Cerebellum: finely striped, tucked under the back of the brain.
  const Pt cb{163, 126};
  const double cbx = 40, cby = 26;
  Shape cerebellum(w, h);
  cerebellum.ellipse(cb.x, cb.y, cbx, cby);
  canvas.fill_outlined(cerebellum, 1.3, rim, [&](double x, double y) {
    double dx = (x - cb.x) / cbx, dy = (y - cb.y) / cby;
    double z = std::sqrt(std::max(0.02, 1 - dx * dx - dy * dy));
    double d = std::hypot(x - 150, y - 80);
    double stripe = 0.5 + 0.5 * std::cos(d * 2 * pi / 4.2);
    double groove = std::pow(stripe, 3);
    Lit l = shade({dx, dy, z}, 12);
    Rgb base{210, 150, 165};
    return base * ((0.3 + 0.75 * l.diffuse) * (1 - 0.45 * groove));
  });

  // Cerebrum: main dome plus the temporal lobe below it.
  Shape cerebrum(w, h);
  cerebrum.ellipse(110, 70, 103, 63);
  cerebrum.ellipse(98, 100, 66, 38);
  cerebrum.ellipse(40, 92, 32, 26);
  std::vector<double> depth = cerebrum.depth();
  auto dome = [&](double x, double y) {
    int ix = std::clamp(static_cast<int>(x), 0, w - 1),
        iy = std::clamp(static_cast<int>(y), 0, h - 1);
    double d = depth[iy * w + ix] / 30.0;
    double t = std::min(d, 1.0);
    return 30.0 * std::sqrt(1 - (1 - t) * (1 - t));
  };
  // The Sylvian fissure: the deep groove above the temporal lobe.
  const std::vector<Pt> fissure = bezier({48, 104}, {100, 84}, {160, 82}, 16);
  auto fissure_distance = [&](double x, double y) {
    double best = 1e9;
    for (size_t i = 1; i < fissure.size(); ++i) {
      Pt a = fissure[i - 1], b = fissure[i];
      double dx = b.x - a.x, dy = b.y - a.y;
      double u = clamp01(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy));
      best = std::min(best, std::hypot(x - a.x - u * dx, y - a.y - u * dy));
    }
    return best;
  };
  // Folds: a labyrinth of stripes grown by repeated blurring and sharpening
  // (an activator-inhibitor pattern), so the gyri wind like worms of even
  // width; the grooves between them are the narrow low parts.
  const std::vector<double> maze = labyrinth(w, h, 2.2, 4.4);
  auto folds = [&](double x, double y) {
    double fx = std::clamp(x - 0.5, 0.0, w - 1.001), fy = std::clamp(y - 0.5, 0.0, h - 1.001);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    double u = fx - ix, v = fy - iy;
    auto m = [&](int i, int j) { return maze[std::min(j, h - 1) * w + std::min(i, w - 1)]; };
    double n = (m(ix, iy) * (1 - u) + m(ix + 1, iy) * u) * (1 - v) +
               (m(ix, iy + 1) * (1 - u) + m(ix + 1, iy + 1) * u) * v;
    double f = smoothstep(-0.8, 0.15, n);
    f = std::sqrt(f);
    // Smooth gyri run along both lips of the fissure, which is a clean cut.
    double fd = fissure_distance(x, y);
    f = lerp(1.0, f, smoothstep(5.0, 10.0, fd));
    f *= smoothstep(0.5, 3.5, fd);
    return f;
  };
  auto height = [&](double x, double y) { return dome(x, y) + 4.0 * folds(x, y); };
  canvas.fill_outlined(cerebrum, 1.4, rim, [&](double x, double y) {
    Rgb sum{0, 0, 0};
    const double o[2] = {-0.25, 0.25};
    for (double oy : o)
      for (double ox : o) {
        double sx = x + ox, sy = y + oy, e = 0.5;
        double gx = (height(sx + e, sy) - height(sx - e, sy)) / (2 * e);
        double gy = (height(sx, sy + e) - height(sx, sy - e)) / (2 * e);
        Lit l = shade({-gx, -gy, 1}, 24);
        double f = folds(sx, sy);
        Rgb base = mix(Rgb{165, 100, 118}, Rgb{228, 174, 184}, f);
        sum = sum + base * (0.32 + 0.78 * l.diffuse) * (0.62 + 0.38 * f) +
              Rgb{255, 238, 242} * (0.3 * l.specular * f);
      }
    return sum * 0.25;
  });
  // The fissure's deep shadow, thinning towards both ends.
  Shape groove(w, h);
  for (size_t i = 1; i < fissure.size(); ++i) {
    double t = double(i) / (fissure.size() - 1);
    groove.segment(fissure[i - 1], fissure[i], 0.4 + 0.9 * std::sin(pi * t));
  }
  groove.keep(cerebrum);
  canvas.fill_soft(groove, [](double, double) { return Rgb{105, 50, 72}; });
  return canvas;
}

// Day card label "DAY", about 140 x 60.
const LetterStyle day_style{8.0, 7.2, 4.3, 2.0, 3.0, 4.0};
// Digits, at most 24 wide (they stand 25 pixels apart) and about 40 high.
const LetterStyle digit_style{3.2, 4.6, 2.9, 1.5, 2.0, 0};

Canvas draw_label(const std::string &s, const LetterStyle &st) {
  Canvas canvas(static_cast<int>(std::ceil(text_width(s, st))),
                static_cast<int>(std::ceil(text_height(st))));
  letter(canvas, 0, 0, s, st);
  return canvas;
}

// Title screen, 480 x 300: the name, the controls with each player's magnet,
// and how to start and quit, with pink between them for the blue smear.
Canvas draw_title(const Canvas &magnet1, const Canvas &magnet2) {
  const int w = 480, h = 300;
  Canvas canvas(w, h);
  const LetterStyle name_style{10.4, 12.8, 7.0, 3.0, 5.0, 5.0};
  double name_w = text_width("POLARITY", name_style);
  letter(canvas, (w - name_w) / 2, 4, "POLARITY", name_style);

  const Rgb light{255, 255, 255}, light_low{190, 205, 230};
  const Rgb orange_top{255, 200, 120}, orange_low{255, 120, 30};
  const Rgb green_top{190, 255, 190}, green_low{60, 215, 100};
  const Rgb gold_top{255, 250, 190}, gold_low{255, 170, 30};
  const int s2 = 2, s3 = 3;
  // Controls: "Player n: " in white, the keys in the player's colour.
  const double row_x = 92, row1 = 140, row2 = 190;
  canvas.stamp(magnet1, static_cast<int>(row_x - 54), static_cast<int>(row1 - 12));
  canvas.stamp(magnet2, static_cast<int>(row_x - 54), static_cast<int>(row2 - 12));
  pixel_text(canvas, row_x, row1, "Player 1:", s2, light, light_low);
  pixel_text(canvas, row_x + 10 * 8 * s2, row1, "LEFT / RIGHT", s2, orange_top, orange_low);
  pixel_text(canvas, row_x, row2, "Player 2:", s2, light, light_low);
  pixel_text(canvas, row_x + 10 * 8 * s2, row2, "A / D", s2, green_top, green_low);

  const std::string enter = "ENTER to start", esc = "ESC to quit";
  pixel_text(canvas, (w - 8.0 * s3 * enter.size()) / 2, 232, enter, s3, gold_top, gold_low);
  pixel_text(canvas, (w - 8.0 * s2 * esc.size()) / 2, 274, esc, s2, light, light_low);
  return canvas;
}

// ---------------------------------------------------------------------------
// The desktop icon, in PNG files of the hicolor icon theme's sizes.

constexpr int icon_sizes[] = {48, 128, 256};
constexpr int icon_oversample = 4;  // drawn this many times larger, then averaged down

// Rows of red, green, blue and alpha bytes.
struct RgbaImage {
  int w, h;
  std::vector<std::uint8_t> bytes;
};

std::uint8_t channel(double v) {
  return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
}

// Each k x k block of a canvas becomes one pixel: its solid pixels' mean
// colour, as opaque as the share of them, so edges blend into any desktop.
RgbaImage averaged(const Canvas &canvas, int k) {
  RgbaImage out{canvas.w() / k, canvas.h() / k, {}};
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) {
      Rgb sum{0, 0, 0};
      int n = 0;
      for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i)
          if (canvas.solid(x * k + i, y * k + j)) {
            sum = sum + canvas.colour(x * k + i, y * k + j);
            ++n;
          }
      if (n > 0) sum = sum * (1.0 / n);
      out.bytes.insert(out.bytes.end(), {channel(sum.r), channel(sum.g), channel(sum.b),
                                         channel(255.0 * n / (k * k))});
    }
  return out;
}

// The two players' magnets side by side with good balls fleeing above them,
// laid out on a 64 x 64 grid, size x size pixels.
RgbaImage draw_icon(int size) {
  const int big = size * icon_oversample;
  const double unit = big / 64.0;
  auto at = [&](double v) { return static_cast<int>(std::lround(v * unit)); };
  Canvas canvas(big, big);
  const Pt balls[] = {{5, 7}, {25, 2}, {45, 9}};
  for (const Pt &q : balls) canvas.stamp(draw_good_ball(0.7 * unit), at(q.x), at(q.y));
  canvas.stamp(draw_magnet({255, 105, 20}, 0.8 * unit), at(0), at(30));
  canvas.stamp(draw_magnet({40, 215, 95}, 0.8 * unit), at(32), at(30));
  return averaged(canvas, icon_oversample);
}

std::uint32_t crc32(const std::vector<std::uint8_t> &data) {
  std::uint32_t crc = 0xffffffffu;
  for (std::uint8_t v : data) {
    crc ^= v;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

std::uint32_t adler32(const std::vector<std::uint8_t> &data) {
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t v : data) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

void put32(std::vector<std::uint8_t> &out, std::uint32_t v) {
  out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                         static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

void put_chunk(std::vector<std::uint8_t> &file, const char *type,
               const std::vector<std::uint8_t> &data) {
  put32(file, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  file.insert(file.end(), body.begin(), body.end());
  put32(file, crc32(body));
}

// A plain PNG: 8-bit RGBA, rows unfiltered, the zlib stream made of stored
// (uncompressed) deflate blocks and no time stamp, so the same pixels always
// give the same bytes.
bool save_png(const std::string &path, const RgbaImage &image) {
  std::vector<std::uint8_t> rows;
  const size_t row_bytes = image.w * 4;
  for (int y = 0; y < image.h; ++y) {
    rows.push_back(0);  // filter type: none
    rows.insert(rows.end(), image.bytes.begin() + y * row_bytes,
                image.bytes.begin() + (y + 1) * row_bytes);
  }
  std::vector<std::uint8_t> zlib{0x78, 0x01};  // deflate with a 32 KiB window, no dictionary
  const size_t max_block = 65535;
  for (size_t start = 0; start < rows.size(); start += max_block) {
    const size_t n = std::min(max_block, rows.size() - start);
    const bool last = start + n == rows.size();
    zlib.insert(zlib.end(), {static_cast<std::uint8_t>(last), static_cast<std::uint8_t>(n),
                             static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(~n),
                             static_cast<std::uint8_t>(~n >> 8)});
    zlib.insert(zlib.end(), rows.begin() + start, rows.begin() + start + n);
  }
  put32(zlib, adler32(rows));

  std::vector<std::uint8_t> header;
  put32(header, image.w);
  put32(header, image.h);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  put_chunk(file, "IHDR", header);
  put_chunk(file, "IDAT", zlib);
  put_chunk(file, "IEND", {});

  std::FILE *out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  return std::fclose(out) == 0 && written;
}

// Saves the icon of each size as <dir>/hicolor/<size>x<size>/apps/polarity.png.
bool save_icons(const std::string &dir) {
  bool ok = true;
  for (int size : icon_sizes) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path folder = std::filesystem::path(dir) / "hicolor" / name / "apps";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = (folder / "polarity.png").string();
    if (save_png(path, draw_icon(size))) {
      std::printf("%-12s %3d x %3d  (icon)\n", "polarity.png", size, size);
    } else {
      std::fprintf(stderr, "make_media: cannot write %s\n", path.c_str());
      ok = false;
    }
  }
  return ok;
}

struct Output {
  std::string name;
  Canvas canvas;
};

// Saves a picture and reads it back the way the game does, checking that
// every pixel, the transparent pink included, survives exactly.
bool save_and_check(const std::string &dir, const Output &out) {
  std::string path = dir + "/" + out.name;
  BITMAP *bmp = out.canvas.to_bitmap();
  bool ok = save_bmp(path.c_str(), bmp, nullptr) == 0;
  BITMAP *back = ok ? load_bitmap(path.c_str(), nullptr) : nullptr;
  ok = back && back->w == bmp->w && back->h == bmp->h;
  int transparent = 0;
  for (int y = 0; ok && y < bmp->h; ++y)
    for (int x = 0; x < bmp->w; ++x) {
      int a = getpixel(bmp, x, y), b = getpixel(back, x, y);
      if (makecol(getr(a), getg(a), getb(a)) != makecol(getr(b), getg(b), getb(b))) ok = false;
      if (b == makecol(255, 0, 255)) ++transparent;
    }
  if (ok) {
    std::printf("%-12s %3d x %3d  (%d%% transparent)\n", out.name.c_str(), bmp->w, bmp->h,
                100 * transparent / (bmp->w * bmp->h));
  } else {
    std::fprintf(stderr, "make_media: %s did not save or read back intact\n", path.c_str());
  }
  if (back) destroy_bitmap(back);
  destroy_bitmap(bmp);
  return ok;
}

}  // namespace

int main(int argc, char *argv[]) {
  const std::string dir = argc > 1 ? argv[1] : "media";
  const std::string icon_dir = argc > 2 ? argv[2] : "packaging/icons";
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 1;
  set_color_depth(32);
  set_color_conversion(COLORCONV_TOTAL);

  Canvas magnet1 = draw_magnet({255, 105, 20});
  Canvas magnet2 = draw_magnet({40, 215, 95});
  std::vector<Output> outputs;
  outputs.push_back({"brain.bmp", draw_brain()});
  outputs.push_back({"title.bmp", draw_title(magnet1, magnet2)});
  outputs.push_back({"magnet1.bmp", magnet1});
  outputs.push_back({"magnet2.bmp", magnet2});
  outputs.push_back({"ball1.bmp", draw_evil_ball()});
  outputs.push_back({"ball2.bmp", draw_good_ball()});
  outputs.push_back({"bnana.bmp", draw_banana()});
  outputs.push_back({"day.bmp", draw_label("DAY", day_style)});
  for (char d = '0'; d <= '9'; ++d)
    outputs.push_back({std::string(1, d) + ".bmp", draw_label(std::string(1, d), digit_style)});

  bool ok = true;
  for (const Output &out : outputs) ok = save_and_check(dir, out) && ok;
  ok = save_icons(icon_dir) && ok;
  return ok ? 0 : 1;
}
END_OF_MAIN()
