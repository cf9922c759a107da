/*
 * Turns UTF-8 text, with or without markup, into styled characters, arranges them in lines and
 * draws them as coverage masks rasterised by SDL_ttf. ParseRichText yields one code point and one
 * style index per character, Layout picks a font per style and positions the glyphs, and Draw
 * looks the fonts up again and passes the masks to a DrawList. Font files, open fonts and glyphs
 * are cached in the renderer and filled on demand by Layout and Draw alike. Draw needs the same
 * text, family and scale that Layout was given. BeginFrame is the point where the glyph cache may
 * be emptied.
 */
#include "platform/render/text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/base/text_encoding.h"
#include "platform/core/log.h"

namespace sp {
namespace {

// Caps the opened font, not the style: a size of 2000 at scale 1 is still rasterised at 512.
constexpr int kMaxPixelSize = 512;
// Compared only in BeginFrame, so a single frame may go past it.
constexpr size_t kMaxCachedGlyphs = 20000;
constexpr size_t kMaxTagLength = 64;

// Joins surrogate pairs so that one array element is one code point, which the style array and
// glyph lookups rely on. An unpaired surrogate is passed through as it is.
std::u32string ToCodePoints(std::string_view utf8) {
  const std::u16string units = Utf8ToUtf16(utf8);
  std::u32string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      out.push_back(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
      ++i;
    } else {
      out.push_back(u);
    }
  }
  return out;
}

// An empty result means "not a tag" to ParseRichText, which then keeps the bracketed characters as
// ordinary text. Values are lowered along with names, so the comparisons in Apply and ColorValue
// need only lower case.
std::string Lower(std::u32string_view tag) {
  std::string out;
  for (char32_t c : tag) {
    if (c > 0x7F) return {};  // tags are ASCII
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  return out;
}

// Strips one pair of matching quotes. The length check keeps a lone quote character from counting
// as both ends.
std::string Unquote(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Names are tried first; anything else is left to ParseHtmlColor. The names match only in lower
// case, which Lower has already ensured for tags.
bool ColorValue(const std::string& value, Color& out) {
  static const std::pair<const char*, Color> kNames[] = {
      {"red", {1, 0, 0, 1}},       {"green", {0, 1, 0, 1}},
      {"blue", {0, 0, 1, 1}},      {"white", {1, 1, 1, 1}},
      {"black", {0, 0, 0, 1}},     {"yellow", {1, 1, 0, 1}},
      {"orange", {1, 0.5f, 0, 1}}, {"purple", {0.63f, 0.13f, 0.94f, 1}},
  };
  for (const auto& [name, color] : kNames)
    if (value == name) {
      out = color;
      return true;
    }
  return ParseHtmlColor(value, out);
}

// Accepts the text only if it is a number from end to end. std::stof stops quietly at the first
// odd character, so "12x" is caught by comparing the consumed length, and "inf" or "nan" by
// isfinite.
bool Number(const std::string& text, float& out) {
  if (text.empty() || text.size() > 16) return false;
  size_t used = 0;
  try {
    out = std::stof(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == text.size() && std::isfinite(out);
}

// The open tags of a text, innermost last.
struct MarkupState {
  // Bold and italic are counters so that nested tags work: after two opening tags, one closing tag
  // leaves the style on.
  int bold = 0, italic = 0;
  std::vector<Color> colors;
  std::vector<float> sizes;
  float alpha = -1;  // <alpha> override, -1 none
  bool noparse = false;

  // Computes the effective style from the open tags. Alpha is applied after colour, so an <alpha>
  // override also holds for a <color> opened later, until </alpha>. Markup can add bold or italic
  // but cannot remove what the base style has.
  TextStyle Style(const TextStyle& base) const {
    TextStyle s = base;
    s.bold = base.bold || bold > 0;
    s.italic = base.italic || italic > 0;
    if (!colors.empty()) s.color = colors.back();
    if (alpha >= 0) s.color.a = alpha;
    if (!sizes.empty()) s.size = sizes.back();
    return s;
  }

  // True when `tag` (the text between < and >) is markup, applied.
  bool Apply(const std::string& tag, const TextStyle& base, std::u32string& text) {
    // While noparse is on, every tag but its own closing one is refused, and the caller then
    // prints it literally.
    if (noparse) {
      if (tag != "/noparse") return false;
      noparse = false;
      return true;
    }
    if (tag == "noparse") return noparse = true;
    if (tag == "b") return ++bold, true;
    // Clamped at zero so that a stray closing tag does not cancel the next opening one.
    if (tag == "/b") return bold = std::max(0, bold - 1), true;
    if (tag == "i") return ++italic, true;
    if (tag == "/i") return italic = std::max(0, italic - 1), true;
    // These are recognised so that they vanish from the text, but they change nothing in the
    // style.
    if (tag == "u" || tag == "/u" || tag == "s" || tag == "/s" || tag == "/font" || tag == "/mark")
      return true;
    // The only tag that adds a character. ParseRichText extends the style array afterwards to
    // match.
    if (tag == "br" || tag == "br/") {
      text.push_back(U'\n');
      return true;
    }
    if (tag == "/color") {
      if (!colors.empty()) colors.pop_back();
      return true;
    }
    if (tag == "/size") {
      if (!sizes.empty()) sizes.pop_back();
      return true;
    }
    if (tag == "/alpha") {
      alpha = -1;
      return true;
    }
    const size_t eq = tag.find('=');
    const std::string name = eq == std::string::npos ? tag : tag.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : Unquote(tag.substr(eq + 1));
    // The short form, where the tag itself is the colour, as in <#ff0000>. It is closed by
    // </color> like the long form.
    if (name.size() > 1 && name[0] == '#' && eq == std::string::npos) {
      Color c;
      if (!ParseHtmlColor(name, c)) return false;
      colors.push_back(c);
      return true;
    }
    if (name == "font" || name == "mark") return true;
    if (name == "color") {
      Color c;
      if (!ColorValue(value, c)) return false;
      colors.push_back(c);
      return true;
    }
    // Takes three characters, a sign and two hex digits, and borrows the colour parser for them:
    // "#80" becomes "#00000080", of which only the alpha is kept.
    if (name == "alpha") {
      Color c;
      if (value.size() != 3 || !ParseHtmlColor("#000000" + value.substr(1), c)) return false;
      alpha = c.a;
      return true;
    }
    if (name == "size") {
      // Percent and em are relative to the base size, signed values to the size in force. With
      // base 48, "150%" gives 72, "2em" gives 96, and "+10" inside the 72 gives 82. A plain
      // number, with or without "px", is taken as it stands.
      const float current = sizes.empty() ? base.size : sizes.back();
      float n = 0;
      std::string v = value;
      if (v.ends_with("%")) {
        if (!Number(v.substr(0, v.size() - 1), n)) return false;
        n = base.size * n / 100;
      } else if (v.ends_with("em")) {
        if (!Number(v.substr(0, v.size() - 2), n)) return false;
        n = base.size * n;
      } else if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
        if (!Number(v.substr(1), n)) return false;
        n = current + (v[0] == '+' ? n : -n);
      } else {
        if (v.ends_with("px")) v.resize(v.size() - 2);
        if (!Number(v, n)) return false;
      }
      // The clamp keeps a subtraction such as "-100" from producing a zero or negative size.
      sizes.push_back(std::clamp(n, 1.0f, 2000.0f));
      return true;
    }
    return false;
  }
};

// Equal styles share one entry, so reopening the same tags does not grow the table and Layout
// looks up fewer fonts.
uint16_t StyleIndex(RichText& out, const TextStyle& style) {
  for (size_t i = 0; i < out.styles.size(); ++i)
    if (out.styles[i] == style) return static_cast<uint16_t>(i);
  // Indexes are 16 bits wide. Once the table holds 65535 styles, further new ones take the last
  // entry instead of wrapping round to a wrong index.
  if (out.styles.size() >= 0xFFFF) return static_cast<uint16_t>(out.styles.size() - 1);
  out.styles.push_back(style);
  return static_cast<uint16_t>(out.styles.size() - 1);
}

// The family becomes part of a file path in File, so separators and dots must not get through; a
// name with other characters is replaced by the default family. The cast matters because isalnum
// is undefined for negative char values.
std::string SafeFamily(const std::string& family) {
  if (family.empty() || family.size() > 64) return "DejaVuSans";
  for (char c : family)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return "DejaVuSans";
  return family;
}

// False for the control characters below 0x20 and from 0x7F to 0x9F. GlyphOf gives them neither a
// picture nor a measured advance.
bool Renders(char32_t c) {
  return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0);
}

}  // namespace

RichText ParseRichText(std::string_view utf8, bool markup, const TextStyle& base) {
  RichText out;
  // Entry 0 is the base style, even if no character uses it. Layout depends on this for the height
  // of empty lines.
  out.styles.push_back(base);
  const std::u32string chars = ToCodePoints(utf8);
  MarkupState state;
  uint16_t current = 0;
  out.text.reserve(chars.size());
  out.style.reserve(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (markup && c == U'<') {
      // Searching for either bracket means a second "<" ends the attempt: in "a < b <b>" the first
      // "<" stays text and the tag after it still works. Over-long tags and unknown ones also stay
      // text.
      const size_t end = chars.find_first_of(U"<>", i + 1);
      if (end != std::u32string::npos && chars[end] == U'>' && end - i - 1 <= kMaxTagLength) {
        const std::string tag = Lower(std::u32string_view(chars).substr(i + 1, end - i - 1));
        if (!tag.empty() && state.Apply(tag, base, out.text)) {
          current = StyleIndex(out, state.Style(base));
          // Keeps style as long as text when <br> has just added a newline; for other tags this
          // changes nothing.
          out.style.resize(out.text.size(), current);
          i = end;
          continue;
        }
      }
    }
    // Leaves a plain newline from a CR LF pair.
    if (c == U'\r') continue;
    out.text.push_back(c == U'\t' ? U' ' : c);
    out.style.push_back(current);
  }
  return out;
}

// ---- fonts ----

struct TextRenderer::FontFile {
  // SDL reads the font straight from this memory without copying, so the bytes must outlive each
  // font opened on them. OpenFont therefore holds a shared pointer to the file next to the font.
  std::vector<uint8_t> bytes;
};

TextRenderer::TextRenderer(std::string fontFolder) : folder_(std::move(fontFolder)) {
  initialised_ = TTF_Init() == 0;
  if (!initialised_) LogError(std::string("TextRenderer: TTF_Init: ") + TTF_GetError());
}

// Fonts have to be closed before TTF_Quit shuts the library down, and TTF_Quit may only answer a
// TTF_Init that succeeded.
TextRenderer::~TextRenderer() {
  for (auto& [key, open] : fonts_)
    if (open.font) TTF_CloseFont(open.font);
  if (initialised_) TTF_Quit();
}

// Failures are cached too, as a null pointer: a missing or empty file is looked for once, and one
// added later is not noticed by this renderer.
std::shared_ptr<TextRenderer::FontFile> TextRenderer::File(const std::string& name) {
  auto it = files_.find(name);
  if (it != files_.end()) return it->second;
  std::shared_ptr<FontFile> file;
  std::ifstream in(folder_ + "/" + name + ".ttf", std::ios::binary);
  if (in) {
    file = std::make_shared<FontFile>();
    file->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (file->bytes.empty()) file.reset();
  }
  files_.emplace(name, file);
  return file;
}

bool TextRenderer::available() {
  if (!initialised_) return false;
  return File("DejaVuSans") != nullptr;
}

TTF_Font* TextRenderer::Font(const std::string& family, const TextStyle& style, float scale) {
  if (!initialised_) return nullptr;
  const std::string base = SafeFamily(family);
  // Candidates from best to last resort. For a bold style and a family "Serif" they are
  // Serif-Bold, Serif, DejaVuSans-Bold, DejaVuSans, so the right family in regular weight wins
  // over a bold default. Names without a file are skipped.
  std::vector<std::string> names;
  if (style.bold && !base.ends_with("-Bold")) names.push_back(base + "-Bold");
  names.push_back(base);
  if (style.bold) names.push_back("DejaVuSans-Bold");
  names.push_back("DejaVuSans");
  // Size 48 at scale 1.5 opens at 72 pixels. The rounded value is part of the cache key, so sizes
  // that round alike share one font.
  const int px = std::clamp(static_cast<int>(std::lround(style.size * scale)), 1, kMaxPixelSize);
  for (const std::string& name : names) {
    std::shared_ptr<FontFile> file = File(name);
    if (!file) continue;
    const std::string key = name + (style.italic ? "|i|" : "|r|") + std::to_string(px);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second.font;
    SDL_RWops* rw = SDL_RWFromConstMem(file->bytes.data(), static_cast<int>(file->bytes.size()));
    // The argument 1 makes SDL_ttf close rw itself, on failure as well, so it must not be freed
    // here.
    TTF_Font* font = rw ? TTF_OpenFontRW(rw, 1, px) : nullptr;
    if (!font) {
      LogError("TextRenderer: cannot open " + name + ": " + TTF_GetError());
      fonts_.emplace(key, OpenFont{file, nullptr});
      continue;
    }
    if (style.italic) TTF_SetFontStyle(font, TTF_STYLE_ITALIC);
    fonts_.emplace(key, OpenFont{file, font});
    return font;
  }
  return nullptr;
}

// Measures and rasterises a glyph on first use, then serves it from the cache. Glyphs without a
// picture are cached as well, so they are not tried again. The returned reference is valid only
// until BeginFrame clears the cache.
const TextRenderer::Glyph& TextRenderer::GlyphOf(TTF_Font* font, char32_t code) {
  auto& perFont = glyphs_[font];
  auto it = perFont.find(code);
  if (it != perFont.end()) return it->second;
  Glyph glyph;
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  if (Renders(code) && TTF_GlyphMetrics32(font, code, &minx, &maxx, &miny, &maxy, &advance) == 0)
    glyph.advance = static_cast<float>(advance);
  if (Renders(code) && code != U' ') {
    SDL_Surface* surface = TTF_RenderGlyph32_Blended(font, code, SDL_Color{255, 255, 255, 255});
    // The alpha lookup below reads the top byte of a 32-bit pixel, which is right only for
    // ARGB8888. If the conversion fails, surface is null and the glyph simply has no coverage.
    if (surface && surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
      SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(surface);
      surface = converted;
    }
    if (surface && SDL_LockSurface(surface) == 0) {
      // Cropped to the inked pixels: most of a glyph's cell is empty.
      int x0 = surface->w, x1 = -1, y0 = surface->h, y1 = -1;
      auto alphaAt = [&](int x, int y) {
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        return static_cast<uint8_t>(reinterpret_cast<const uint32_t*>(row)[x] >> 24);
      };
      for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x)
          if (alphaAt(x, y)) {
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
          }
      // x1 is still -1 when no pixel had ink; width, height and coverage then stay unset and Draw
      // skips the glyph.
      if (x1 >= x0) {
        glyph.width = x1 - x0 + 1;
        glyph.height = y1 - y0 + 1;
        // The surface starts at the pen, or left of it when minx is negative. With minx -2 and ink
        // from column 0 the offset is -2; with minx 3 and ink from column 3 it is 3.
        glyph.offsetX = std::min(0, minx) + x0;
        // Height of the first inked row above the baseline: ascent 40 and y0 12 give 28, so on a
        // baseline of 100 the mask starts at row 72.
        glyph.top = TTF_FontAscent(font) - y0;
        glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.height);
        for (int y = 0; y < glyph.height; ++y)
          for (int x = 0; x < glyph.width; ++x)
            glyph.coverage[static_cast<size_t>(y) * glyph.width + x] = alphaAt(x0 + x, y0 + y);
      }
      SDL_UnlockSurface(surface);
    }
    if (surface) SDL_FreeSurface(surface);
  }
  ++glyphCount_;
  return perFont.emplace(code, std::move(glyph)).first->second;
}

// ---- layout ----

TextLayout TextRenderer::Layout(const RichText& text, const std::string& family, float scale,
                                float boxWidth, TextAlign alignment, bool rightToLeft) {
  // Works in three passes: advances per character, line breaks, then placement per line. Positions
  // are relative to the box's top left corner, and Draw adds the origin.
  TextLayout out;
  if (text.styles.empty()) return out;
  const size_t n = std::min(text.text.size(), text.style.size());
  std::vector<TTF_Font*> fonts(text.styles.size(), nullptr);
  for (size_t s = 0; s < text.styles.size(); ++s) fonts[s] = Font(family, text.styles[s], scale);
  if (!fonts[0]) return out;
  // Clamps the index so that a style number outside the table cannot read past the fonts.
  auto styleOf = [&](size_t i) { return std::min<size_t>(text.style[i], fonts.size() - 1); };
  std::vector<float> advance(n, 0);
  for (size_t i = 0; i < n; ++i)
    if (TTF_Font* f = fonts[styleOf(i)]; f && text.text[i] != U'\n')
      advance[i] = GlyphOf(f, text.text[i]).advance;

  // Lines as [begin, end) of character indexes, wrapped at spaces.
  struct Line {
    size_t begin, end;
  };
  std::vector<Line> lines;
  size_t begin = 0;
  float width = 0;
  size_t lastSpace = std::string::npos;
  for (size_t i = 0; i < n; ++i) {
    const char32_t c = text.text[i];
    if (c == U'\n') {
      lines.push_back({begin, i});
      begin = i + 1;
      width = 0;
      lastSpace = std::string::npos;
      continue;
    }
    width += advance[i];
    // A space never starts a wrap by itself, so spaces may hang past the box edge; they are
    // trimmed before the line is measured.
    if (c == U' ') {
      lastSpace = i;
      continue;
    }
    // Breaks at the last space, which is dropped, or before this character if the line has none.
    // With box 100 and advances of 30, "ab cd" passes the limit at "c" (120): the first line is
    // "ab" and the next starts at "c" with width 30. Requiring i > begin guarantees that each such
    // break makes progress even in a tiny box.
    if (width > boxWidth + 0.5f && i > begin) {
      size_t breakAt = lastSpace != std::string::npos ? lastSpace : i;
      lines.push_back({begin, breakAt});
      begin = lastSpace != std::string::npos ? breakAt + 1 : breakAt;
      lastSpace = std::string::npos;
      width = 0;
      for (size_t k = begin; k <= i; ++k) width += advance[k];
    }
  }
  lines.push_back({begin, n});

  float top = 0;
  for (const Line& line : lines) {
    size_t end = line.end;
    while (end > line.begin && text.text[end - 1] == U' ') --end;
    float ascent = 0, skip = 0, lineWidth = 0;
    // Runs at least once, so an empty line still gets a height: from the style of the character at
    // its start, or from the base font at the very end of the text.
    for (size_t i = line.begin; i < std::max(end, line.begin + 1) && i <= n; ++i) {
      TTF_Font* f = i < n ? fonts[styleOf(i)] : fonts[0];
      if (!f) continue;
      ascent = std::max(ascent, static_cast<float>(TTF_FontAscent(f)));
      skip = std::max(skip, static_cast<float>(TTF_FontLineSkip(f)));
    }
    // Summed over the trimmed range, so trailing spaces do not shift centred or right-aligned
    // lines.
    for (size_t i = line.begin; i < end; ++i) lineWidth += advance[i];
    // Kerning moves Latin pairs closer; right-to-left lines keep plain advances.
    std::vector<float> kern(end > line.begin ? end - line.begin : 0, 0.0f);
    if (!rightToLeft)
      for (size_t i = line.begin + 1; i < end; ++i)
        if (styleOf(i) == styleOf(i - 1) && fonts[styleOf(i)]) {
          kern[i - line.begin] = static_cast<float>(
              TTF_GetFontKerningSizeGlyphs32(fonts[styleOf(i)], text.text[i - 1], text.text[i]));
          lineWidth += kern[i - line.begin];
        }
    float start = 0;
    // The start goes negative when a line is wider than the box: a 340 wide line centred in 300
    // begins at -20 and overhangs both sides equally.
    if (alignment == TextAlign::Center) start = (boxWidth - lineWidth) / 2;
    if (alignment == TextAlign::Right) start = boxWidth - lineWidth;
    // Using the largest ascent of the line puts mixed sizes on one common baseline.
    const float baseline = top + ascent;
    // For right-to-left text the pen starts at the right edge and steps back by each advance
    // before placing, so the first character ends up rightmost.
    float pen = rightToLeft ? start + lineWidth : start;
    for (size_t i = line.begin; i < end; ++i) {
      if (rightToLeft) {
        pen -= advance[i];
        out.glyphs.push_back({text.text[i], static_cast<uint16_t>(styleOf(i)), pen, baseline});
      } else {
        pen += kern[i - line.begin];
        out.glyphs.push_back({text.text[i], static_cast<uint16_t>(styleOf(i)), pen, baseline});
        pen += advance[i];
      }
    }
    out.width = std::max(out.width, lineWidth);
    top += skip;
  }
  out.height = top;
  return out;
}

// Called between frames. Clearing here and not inside GlyphOf means that no glyph disappears while
// a frame is being drawn. The fonts stay open, and generation_ changes whenever cached glyph data
// has been dropped.
void TextRenderer::BeginFrame() {
  if (glyphCount_ < kMaxCachedGlyphs) return;
  glyphs_.clear();
  glyphCount_ = 0;
  ++generation_;
}

void TextRenderer::Draw(DrawList& list, const RichText& text, const TextLayout& layout,
                        const std::string& family, float scale, float left, float top,
                        const Color& tint, bool replace) {
  std::vector<TTF_Font*> fonts(text.styles.size(), nullptr);
  for (size_t s = 0; s < text.styles.size(); ++s) fonts[s] = Font(family, text.styles[s], scale);
  for (const PlacedGlyph& placed : layout.glyphs) {
    if (placed.style >= fonts.size() || !fonts[placed.style] || placed.code == U' ') continue;
    const Glyph& glyph = GlyphOf(fonts[placed.style], placed.code);
    if (glyph.coverage.empty()) continue;
    const Color& c = text.styles[placed.style].color;
    // With replace the tint supplies the colour, but the style's own alpha still counts: 0.5 in
    // both gives 0.25.
    const Color color = replace ? Color{tint.r, tint.g, tint.b, c.a * tint.a}
                                : Color{c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a};
    // The pen position is rounded first and the whole-pixel glyph offset added after, so the mask
    // lands exactly on the pixel grid.
    const int x = static_cast<int>(std::lround(left + placed.x)) + glyph.offsetX;
    const int y = static_cast<int>(std::lround(top + placed.baseline)) - glyph.top;
    list.Mask(glyph.coverage.data(), glyph.width, glyph.height, x, y, color);
  }
}

}  // namespace sp
