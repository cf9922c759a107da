/*
 * Turns UTF-8 text with tags into positioned glyph masks. ParseRichText produces code points with
 * a style index beside each; Layout shapes them with HarfBuzz, wraps them into lines and places
 * them in pixels; Draw rasterises the placed glyphs with FreeType and hands their masks to the
 * draw list. Layout and Draw must receive the same rich text, family and scale, because glyph
 * indexes mean something only within the font that shaped them. Both share a cache of faces and
 * glyphs that BeginFrame may empty, so BeginFrame belongs before a frame's text work and not
 * between its steps.
 */
#include "engine/render/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "engine/base/files.h"
#include "engine/base/text_encoding.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace sp {
namespace {

// Larger requests are clamped in Font, so letters stop growing at this size.
constexpr int kMaxPixelSize = 512;
// Checked in BeginFrame alone, like kMaxFaces, so a single frame may go past either limit.
constexpr size_t kMaxCachedGlyphs = 20000;
// Anything longer between < and > stays visible as ordinary text.
constexpr size_t kMaxTagLength = 64;
constexpr size_t kMaxFaces = 64;  // font files at one pixel size each

// Joins UTF-16 surrogate pairs so that one entry is one character, which style indexes and
// clusters rely on.
std::u32string ToCodePoints(std::string_view utf8) {
  const std::u16string units = Utf8ToUtf16(utf8);
  std::u32string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // The bounds test comes before the look at the next unit. An unpaired surrogate is not joined
    // and goes through as its own value.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      out.push_back(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
      ++i;
    } else {
      out.push_back(u);
    }
  }
  return out;
}

// Lowers the whole tag, values included, so later comparisons need lower case only. An empty
// result tells the parser that this is not a tag.
std::string Lower(std::u32string_view tag) {
  std::string out;
  for (char32_t c : tag) {
    if (c > 0x7F) return {};  // tags are ASCII
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  return out;
}

// Removes one matching pair of quotes. The length test keeps a lone quote character from counting
// as both ends.
std::string Unquote(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Names are matched exactly, which works because Lower has already run; anything else is tried as
// an HTML colour.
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

// The whole string must be a finite number: "12" passes, while "12px", "inf" and an empty value
// fail. A value out of float range throws and is caught.
bool Number(const std::string& text, float& out) {
  if (text.empty() || text.size() > 16) return false;
  size_t used = 0;
  try {
    out = std::stof(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  // `used` is how far the conversion got, so trailing characters are rejected here.
  return used == text.size() && std::isfinite(out);
}

// The open tags of a text, innermost last.
struct MarkupState {
  // Counters rather than flags, so nested bold tags need as many closings.
  int bold = 0, italic = 0;
  std::vector<Color> colors;
  std::vector<float> sizes;
  // One value, not a stack: a second alpha tag replaces the first, and a single closing tag clears
  // it.
  float alpha = -1;  // <alpha> override, -1 none
  bool noparse = false;

  // Rebuilt from the base on every change, so closing a tag needs no undo. Alpha is applied after
  // the colour and therefore wins over the alpha inside a colour tag.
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
    // Inside noparse even valid tags are refused and so appear as text, until the closing tag
    // itself.
    if (noparse) {
      if (tag != "/noparse") return false;
      noparse = false;
      return true;
    }
    if (tag == "noparse") return noparse = true;
    if (tag == "b") return ++bold, true;
    // Stopping at zero lets a stray closing tag vanish without cancelling a later opening one.
    if (tag == "/b") return bold = std::max(0, bold - 1), true;
    if (tag == "i") return ++italic, true;
    if (tag == "/i") return italic = std::max(0, italic - 1), true;
    // Recognised so that they do not show up in the text, but without any effect on the style.
    if (tag == "u" || tag == "/u" || tag == "s" || tag == "/s" || tag == "/font" || tag == "/mark")
      return true;
    // Adds a character to the text itself; the caller then extends the style list to match.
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
    // The short form, as in <#ff0000>. It goes on the same stack as the color tag, so </color>
    // ends it.
    if (name.size() > 1 && name[0] == '#' && eq == std::string::npos) {
      Color c;
      if (!ParseHtmlColor(name, c)) return false;
      colors.push_back(c);
      return true;
    }
    if (name == "font" || name == "mark") return true;
    if (name == "color") {
      Color c;
      // Refusing a bad value leaves the tag visible as typed.
      if (!ColorValue(value, c)) return false;
      colors.push_back(c);
      return true;
    }
    if (name == "alpha") {
      Color c;
      // The two digits are placed behind six zeros to borrow the colour parser: "#80" becomes
      // "#00000080", whose alpha is 128 / 255, about 0.5.
      if (value.size() != 3 || !ParseHtmlColor("#000000" + value.substr(1), c)) return false;
      alpha = c.a;
      return true;
    }
    if (name == "size") {
      // Signed sizes build on the innermost open size, while % and em refer to the base. With a
      // base of 40, 150% and 1.5em are both 60, and +10 inside that gives 70.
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
      // Keeps a relative size from reaching zero or less: -100 from 48 ends at 1.
      sizes.push_back(std::clamp(n, 1.0f, 2000.0f));
      return true;
    }
    // An unknown name is not markup, so text such as "<3 apples>" is shown.
    return false;
  }
};

// Reuses an equal style, so reopening a tag does not grow the table. Indexes are 16-bit; once the
// table is full, new styles map to its last entry.
uint16_t StyleIndex(RichText& out, const TextStyle& style) {
  for (size_t i = 0; i < out.styles.size(); ++i)
    if (out.styles[i] == style) return static_cast<uint16_t>(i);
  if (out.styles.size() >= 0xFFFF) return static_cast<uint16_t>(out.styles.size() - 1);
  out.styles.push_back(style);
  return static_cast<uint16_t>(out.styles.size() - 1);
}

// The family becomes part of a file name, so dots, slashes and other characters outside letters,
// digits, - and _ switch to the default font.
std::string SafeFamily(const std::string& family) {
  if (family.empty() || family.size() > 64) return "DejaVuSans";
  for (char c : family)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return "DejaVuSans";
  return family;
}

// False for control characters: below 0x20, 0x7F and 0x80 to 0x9F. Layout replaces them before
// shaping.
bool Renders(char32_t c) {
  return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0);
}

// The Latin runs the localisation mirrors for right-to-left labels: ASCII letters and digits,
// with single spaces between them. Mirroring keeps a run's bounds, so the same test finds them
// again in the mirrored text.
bool IsLatin(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
}

// [begin, end) of every Latin run, in order.
std::vector<std::pair<size_t, size_t>> LatinRuns(const std::u32string& text, size_t n) {
  std::vector<std::pair<size_t, size_t>> runs;
  size_t start = std::string::npos;
  bool inRun = false;
  for (size_t i = 0; i < n; ++i) {
    const bool nextLatin = i + 1 < n && IsLatin(text[i + 1]);
    // A space belongs to a run when letters or digits stand on both sides. "AB CD  E" gives [0, 5)
    // and [7, 8): the double space ends the first run.
    if (IsLatin(text[i]) || (text[i] == U' ' && inRun && nextLatin)) {
      if (start == std::string::npos) start = i;
      inRun = true;
    } else {
      if (start != std::string::npos) runs.emplace_back(start, i);
      start = std::string::npos;
      inRun = false;
    }
  }
  // A run reaching the end of the text has no character after it to close it.
  if (start != std::string::npos) runs.emplace_back(start, n);
  return runs;
}

}  // namespace

RichText ParseRichText(std::string_view utf8, bool markup, const TextStyle& base) {
  RichText out;
  // Style 0 is the base for every parsed text, so Layout has a font to fall back on even when the
  // text is empty.
  out.styles.push_back(base);
  const std::u32string chars = ToCodePoints(utf8);
  MarkupState state;
  uint16_t current = 0;
  out.text.reserve(chars.size());
  out.style.reserve(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (markup && c == U'<') {
      // Stops at the next < as well, so a loose < before a real tag stays text: in "a < b <i>c",
      // only <i> is taken.
      const size_t end = chars.find_first_of(U"<>", i + 1);
      if (end != std::u32string::npos && chars[end] == U'>' && end - i - 1 <= kMaxTagLength) {
        const std::string tag = Lower(std::u32string_view(chars).substr(i + 1, end - i - 1));
        if (!tag.empty() && state.Apply(tag, base, out.text)) {
          current = StyleIndex(out, state.Style(base));
          // Keeps the two lists equally long after a tag that added a line feed; for other tags it
          // changes nothing.
          out.style.resize(out.text.size(), current);
          // The loop's own step then moves past the closing bracket.
          i = end;
          continue;
        }
      }
    }
    // Dropped so that a CR LF pair makes a single line break.
    if (c == U'\r') continue;
    out.text.push_back(c == U'\t' ? U' ' : c);
    out.style.push_back(current);
  }
  return out;
}

// ---- fonts ----

FontLoader FontsOf(const Resources& resources) {
  // Keeps a reference, so the Resources object must outlive the loader and any renderer that holds
  // it.
  return [&resources](const std::string& file) -> std::optional<FontBytes> {
    auto found = resources.LoadBytes("fonts/" + file);
    if (!found) return std::nullopt;
    return FontBytes{found->bytes, found->owned};
  };
}

FontLoader FontFolder(std::string folder) {
  return [folder = std::move(folder)](const std::string& file) -> std::optional<FontBytes> {
    if (!IsSafeRelativePath(file)) return std::nullopt;
    auto bytes = ReadBinaryFile(folder + "/" + file);
    if (!bytes || bytes->empty()) return std::nullopt;
    // The span points into this vector, and sharing its ownership keeps the bytes in place for as
    // long as a FontBytes copy exists.
    auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(*bytes));
    return FontBytes{std::span<const unsigned char>(owned->data(), owned->size()), owned};
  };
}

struct TextRenderer::Library {
  FT_Library ft = nullptr;
  ~Library() {
    if (ft) FT_Done_FreeType(ft);
  }
};

// FreeType reads a memory face straight from these bytes without copying them, so they must
// outlive every face opened on them.
struct TextRenderer::FontFile {
  FontBytes bytes;
};

// One font file at one pixel size, with the glyphs drawn from it (upright and slanted).
struct TextRenderer::Face {
  // Shared with the file cache and released after the destructor's body has closed the face that
  // reads it.
  std::shared_ptr<FontFile> file;
  FT_Face face = nullptr;
  hb_font_t* shaper = nullptr;
  // In whole pixels, rounded up, with `ascent` measured from the top of the line to the baseline.
  float ascent = 0, lineSkip = 0;
  std::unordered_map<uint64_t, Glyph> glyphs;  // by glyph index, italic in bit 32
  ~Face() {
    // Drops the shaper's own reference to the face before the face is closed.
    if (shaper) hb_font_destroy(shaper);
    if (face) FT_Done_Face(face);
  }
};

TextRenderer::TextRenderer(FontLoader fonts)
    : loader_(std::move(fonts)), library_(std::make_unique<Library>()) {
  // On failure the handle stays null: Font then returns nothing, Layout comes out empty and
  // available() is false.
  if (FT_Init_FreeType(&library_->ft) != 0) {
    library_->ft = nullptr;
    LogError("TextRenderer: FreeType cannot start");
  }
}

TextRenderer::~TextRenderer() {
  faces_.clear();  // before the library they belong to
}

// A missing font is remembered as null, so the loader is asked once per name. BeginFrame does not
// clear this map.
std::shared_ptr<TextRenderer::FontFile> TextRenderer::File(const std::string& name) {
  auto it = files_.find(name);
  if (it != files_.end()) return it->second;
  std::shared_ptr<FontFile> file;
  if (loader_)
    if (auto bytes = loader_(name + ".ttf"); bytes && !bytes->bytes.empty())
      file = std::make_shared<FontFile>(FontFile{std::move(*bytes)});
  files_.emplace(name, file);
  return file;
}

// The default font ends every fallback chain, so its presence decides whether text can be drawn.
// The first call may load it.
bool TextRenderer::available() {
  if (!library_->ft) return false;
  return File("DejaVuSans") != nullptr;
}

// Tries names from the closest match down. A bold "Foo" looks for Foo-Bold, Foo, DejaVuSans-Bold
// and DejaVuSans, so a family without a bold file keeps its shapes in regular weight.
TextRenderer::Face* TextRenderer::Font(const std::string& family, const TextStyle& style,
                                       float scale) {
  if (!library_->ft) return nullptr;
  const std::string base = SafeFamily(family);
  std::vector<std::string> names;
  if (style.bold && !base.ends_with("-Bold")) names.push_back(base + "-Bold");
  names.push_back(base);
  if (style.bold) names.push_back("DejaVuSans-Bold");
  names.push_back("DejaVuSans");
  // Rounded to whole pixels, so nearby scales share a face: size 24 at scale 1.5 is 36.
  const int px = std::clamp(static_cast<int>(std::lround(style.size * scale)), 1, kMaxPixelSize);
  for (const std::string& name : names) {
    std::shared_ptr<FontFile> file = File(name);
    if (!file) continue;
    const std::string key = name + "|" + std::to_string(px);
    auto it = faces_.find(key);
    // A null entry records an earlier failure at this size; the next name is tried without another
    // log line.
    if (it != faces_.end()) {
      if (it->second) return it->second.get();
      continue;
    }
    auto face = std::make_unique<Face>();
    face->file = file;
    const FT_Error error =
        FT_New_Memory_Face(library_->ft, file->bytes.bytes.data(),
                           static_cast<FT_Long>(file->bytes.bytes.size()), 0, &face->face);
    // If the face opened but refused the size, it is closed here and its pointer cleared, so that
    // ~Face does not close it again.
    if (error != 0 || FT_Set_Pixel_Sizes(face->face, 0, static_cast<FT_UInt>(px)) != 0) {
      if (error == 0) FT_Done_Face(face->face);
      face->face = nullptr;
      LogError("TextRenderer: cannot open " + name + " at " + std::to_string(px) + " px");
      faces_.emplace(key, nullptr);
      continue;
    }
    // Created after the pixel size is set, because HarfBuzz takes its scale from the face at this
    // moment.
    face->shaper = hb_ft_font_create_referenced(face->face);
    const FT_Size_Metrics& m = face->face->size->metrics;
    // FreeType metrics are in 64ths of a pixel: 1187 is 18.55 and becomes 19.
    face->ascent = std::ceil(static_cast<float>(m.ascender) / 64.0f);
    face->lineSkip = std::ceil(static_cast<float>(m.height) / 64.0f);
    // The Face lives on the heap, so the pointer survives growth of the map and ends when
    // BeginFrame clears it.
    return faces_.emplace(key, std::move(face)).first->second.get();
  }
  return nullptr;
}

// Rasterises on first use. The returned reference stays good while other glyphs are added, since
// unordered_map does not move its elements.
const TextRenderer::Glyph& TextRenderer::GlyphOf(Face& face, uint32_t index, bool italic) {
  const uint64_t key = uint64_t{index} | (italic ? uint64_t{1} << 32 : 0);
  auto it = face.glyphs.find(key);
  if (it != face.glyphs.end()) return it->second;
  Glyph glyph;
  // Embedded bitmaps are refused so that an outline is loaded, which slanting needs.
  if (FT_Load_Glyph(face.face, index, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) == 0) {
    FT_GlyphSlot slot = face.face->glyph;
    // Slants the outline, so it has to come before rendering.
    if (italic) FT_GlyphSlot_Oblique(slot);
    // A glyph without ink, such as a space, or one that fails to load is stored with empty
    // coverage, which Draw skips.
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 && slot->bitmap.width > 0 &&
        slot->bitmap.rows > 0 && slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      const FT_Bitmap& b = slot->bitmap;
      glyph.width = static_cast<int>(b.width);
      glyph.height = static_cast<int>(b.rows);
      glyph.offsetX = slot->bitmap_left;
      glyph.top = slot->bitmap_top;
      glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.height);
      for (int y = 0; y < glyph.height; ++y) {
        // FreeType's rows may be padded, so `pitch` rather than the width leads to the next row;
        // the copy is packed tight.
        const unsigned char* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
        std::copy(row, row + glyph.width,
                  glyph.coverage.begin() + static_cast<ptrdiff_t>(y) * glyph.width);
      }
    }
  }
  // Counts inkless and failed glyphs too, since they take cache entries as well.
  ++glyphCount_;
  return face.glyphs.emplace(key, std::move(glyph)).first->second;
}

// ---- layout ----

namespace {

struct Shaped {
  uint32_t glyph;
  size_t cluster;  // the character it starts at
  // In pixels. The offsets move a single glyph without moving the pen, as for accents.
  float advance, offsetX, offsetY;
};

// A stretch of one style and one direction, shaped.
struct Piece {
  size_t begin, end;
  bool rightToLeft;
  std::vector<Shaped> glyphs;  // left to right as they show
};

}  // namespace

float TextRenderer::GrownScale(const RichText& rich, const std::string& family, float scale,
                               float boxWidth, float boxHeight, TextAlign alignment,
                               bool rightToLeft, float textScale) {
  // Down from the whole growth in steps of 5 %, until the text fits.
  constexpr float kStep = 0.05f;
  // For 1.2 the tries are 1.2, 1.15, 1.1 and 1.05. Ending half a step above 1 keeps rounding
  // errors from adding a try at about 1.0. Every try is a full layout and may open faces at its
  // own size.
  for (float grow = textScale; grow > 1 + kStep / 2; grow -= kStep) {
    const TextLayout laid = Layout(rich, family, scale * grow, boxWidth, alignment, rightToLeft);
    // One pixel of slack, because line metrics and glyph sizes are rounded.
    if (laid.width <= boxWidth + 1 && laid.height <= boxHeight + 1) return scale * grow;
  }
  // Nothing larger fitted, so the original scale is used, whether or not the text fits at that
  // one.
  return scale;
}

TextLayout TextRenderer::Layout(const RichText& rich, const std::string& family, float scale,
                                float boxWidth, TextAlign alignment, bool rightToLeft) {
  TextLayout out;
  if (rich.styles.empty()) return out;
  // Guards against a hand-built RichText whose lists differ in length.
  const size_t n = std::min(rich.text.size(), rich.style.size());
  std::vector<Face*> fonts(rich.styles.size(), nullptr);
  for (size_t s = 0; s < rich.styles.size(); ++s) fonts[s] = Font(family, rich.styles[s], scale);
  // Style 0 stands in for styles without a font, so without it there is nothing to shape.
  if (!fonts[0]) return out;

  // Right-to-left: the mirrored Latin runs back in reading order, so lines break between their
  // words in order and each run is shaped left to right.
  std::u32string text = rich.text.substr(0, n);
  std::vector<uint16_t> style(rich.style.begin(), rich.style.begin() + static_cast<ptrdiff_t>(n));
  std::vector<bool> latin(n, false);
  if (rightToLeft)
    for (const auto& [b, e] : LatinRuns(text, n)) {
      std::reverse(text.begin() + static_cast<ptrdiff_t>(b),
                   text.begin() + static_cast<ptrdiff_t>(e));
      // Styles are turned round with their letters, so a coloured letter keeps its colour.
      std::reverse(style.begin() + static_cast<ptrdiff_t>(b),
                   style.begin() + static_cast<ptrdiff_t>(e));
      std::fill(latin.begin() + static_cast<ptrdiff_t>(b),
                latin.begin() + static_cast<ptrdiff_t>(e), true);
    }
  auto styleOf = [&](size_t i) { return std::min<size_t>(style[i], fonts.size() - 1); };
  auto faceOf = [&](size_t i) { return fonts[styleOf(i)] ? fonts[styleOf(i)] : fonts[0]; };

  // Pieces: cut at line feeds, style changes and direction changes.
  std::vector<Piece> pieces;
  // Width per character, which wrapping and alignment add up. A character that shapes into no
  // glyph of its own stays at 0.
  std::vector<float> advance(n, 0);
  hb_buffer_t* buffer = hb_buffer_create();
  // One glyph per letter ("fi" stays two), as labels have always been counted and placed.
  static const hb_feature_t kNoLigatures[] = {{HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u},
                                              {HB_TAG('c', 'l', 'i', 'g'), 0, 0, ~0u}};
  for (size_t i = 0; i < n;) {
    if (text[i] == U'\n') {
      ++i;
      continue;
    }
    size_t e = i + 1;
    // Compares faces and slant, not whole styles: a change of colour alone does not cut the piece,
    // so kerning carries on across it.
    while (e < n && text[e] != U'\n' && faceOf(e) == faceOf(i) &&
           rich.styles[styleOf(e)].italic == rich.styles[styleOf(i)].italic && latin[e] == latin[i])
      ++e;
    Piece piece{i, e, rightToLeft && !latin[i], {}};
    hb_buffer_clear_contents(buffer);
    std::u32string shown = text.substr(i, e - i);
    // Swapped one for one, so positions in `shown` still match positions in the text.
    for (char32_t& c : shown)
      if (!Renders(c)) c = U'\u200B';  // shaped as nothing
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(shown.data()),
                        static_cast<int>(shown.size()), 0, static_cast<int>(shown.size()));
    hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    // Supplies script and language; the direction set next replaces whatever was guessed.
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_direction(buffer, piece.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_shape(faceOf(i)->shaper, buffer, kNoLigatures, 2);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    for (unsigned g = 0; g < count; ++g) {
      // Clusters count from the start of the piece, so adding i turns them into indexes of the
      // whole text. The min keeps them inside the piece.
      const size_t cluster = i + std::min<size_t>(info[g].cluster, e - i - 1);
      const Shaped shaped{info[g].codepoint, cluster, pos[g].x_advance / 64.0f,
                          pos[g].x_offset / 64.0f, pos[g].y_offset / 64.0f};
      // Added up, because one character can produce several glyphs.
      advance[cluster] += shaped.advance;
      piece.glyphs.push_back(shaped);
    }
    pieces.push_back(std::move(piece));
    i = e;
  }
  hb_buffer_destroy(buffer);

  // Lines as [begin, end) of character indexes, wrapped at spaces.
  struct Line {
    size_t begin, end;
  };
  std::vector<Line> lines;
  size_t begin = 0;
  float width = 0;
  size_t lastSpace = std::string::npos;
  for (size_t i = 0; i < n; ++i) {
    const char32_t c = text[i];
    // The line feed belongs to neither line. Text ending in one gets an empty last line.
    if (c == U'\n') {
      lines.push_back({begin, i});
      begin = i + 1;
      width = 0;
      lastSpace = std::string::npos;
      continue;
    }
    width += advance[i];
    // A space never causes a break itself, so trailing spaces may hang past the box; they are
    // trimmed below.
    if (c == U' ') {
      lastSpace = i;
      continue;
    }
    // Half a pixel of slack absorbs rounding. Requiring i > begin puts at least one character on a
    // line, even in a box of zero width.
    if (width > boxWidth + 0.5f && i > begin) {
      // With letters 10 wide, a space of 5 and a box of 30, "aa bb" reaches 35 at the first b, so
      // the line is [0, 2) and the next starts at 3. A word without a space before it is cut at
      // the current character.
      size_t breakAt = lastSpace != std::string::npos ? lastSpace : i;
      lines.push_back({begin, breakAt});
      begin = lastSpace != std::string::npos ? breakAt + 1 : breakAt;
      lastSpace = std::string::npos;
      width = 0;
      // Measures again from the new start up to and including the current character, which has
      // moved to the new line.
      for (size_t k = begin; k <= i; ++k) width += advance[k];
    }
  }
  lines.push_back({begin, n});

  float top = 0;
  for (const Line& line : lines) {
    size_t end = line.end;
    while (end > line.begin && text[end - 1] == U' ') --end;
    float ascent = 0, skip = 0, lineWidth = 0;
    // Runs at least once, so an empty line takes its height from the line feed's font, or from the
    // base font at the end of the text.
    for (size_t i = line.begin; i < std::max(end, line.begin + 1) && i <= n; ++i) {
      const Face* f = i < n ? faceOf(i) : fonts[0];
      // The tallest font on the line sets the baseline, so mixed sizes stand on the same one.
      ascent = std::max(ascent, f->ascent);
      skip = std::max(skip, f->lineSkip);
    }
    for (size_t i = line.begin; i < end; ++i) lineWidth += advance[i];
    float start = 0;
    // A line wider than the box starts at a negative offset and overhangs both sides equally.
    if (alignment == TextAlign::Center) start = (boxWidth - lineWidth) / 2;
    if (alignment == TextAlign::Right) start = boxWidth - lineWidth;
    const float baseline = top + ascent;

    // The parts of the pieces on this line, each with its width.
    struct Part {
      const Piece* piece;
      float width;
    };
    std::vector<Part> parts;
    for (const Piece& piece : pieces) {
      // A piece may span several lines; just its share of this one is measured and placed.
      if (piece.end <= line.begin || piece.begin >= end) continue;
      float w = 0;
      for (size_t i = std::max(piece.begin, line.begin); i < std::min(piece.end, end); ++i)
        w += advance[i];
      parts.push_back({&piece, w});
    }
    auto place = [&](const Part& part, float left) {
      float pen = left;
      for (const Shaped& g : part.piece->glyphs) {
        // Picks this line's glyphs by the character they came from. The glyphs are already in
        // visual order, so this works for both directions.
        if (g.cluster < line.begin || g.cluster >= end) continue;
        out.glyphs.push_back({text[g.cluster], static_cast<uint16_t>(styleOf(g.cluster)), g.glyph,
                              pen + g.offsetX, baseline - g.offsetY});
        pen += g.advance;
      }
    };
    if (!rightToLeft) {
      float pen = start;
      for (const Part& part : parts) {
        place(part, pen);
        pen += part.width;
      }
    } else {
      // From the right end: right-to-left parts one after the other leftwards, and each run of
      // Latin parts as a block read left to right.
      float pen = start + lineWidth;
      for (size_t p = 0; p < parts.size();) {
        if (parts[p].piece->rightToLeft) {
          pen -= parts[p].width;
          place(parts[p], pen);
          ++p;
          continue;
        }
        size_t q = p;
        float block = 0;
        while (q < parts.size() && !parts[q].piece->rightToLeft) block += parts[q++].width;
        pen -= block;
        float x = pen;
        for (; p < q; ++p) {
          place(parts[p], x);
          x += parts[p].width;
        }
      }
    }
    // The widest line without trailing spaces, whatever the alignment; GrownScale compares it with
    // the box.
    out.width = std::max(out.width, lineWidth);
    top += skip;
  }
  out.height = top;
  return out;
}

// Empties the whole face cache at once when either limit is reached, which invalidates every Face
// pointer and glyph reference handed out before. The font bytes stay loaded, and generation_
// records that a clearing took place.
void TextRenderer::BeginFrame() {
  if (glyphCount_ < kMaxCachedGlyphs && faces_.size() < kMaxFaces) return;
  faces_.clear();
  glyphCount_ = 0;
  ++generation_;
}

void TextRenderer::Draw(DrawList& list, const RichText& text, const TextLayout& layout,
                        const std::string& family, float scale, float left, float top,
                        const Color& tint, bool replace) {
  std::vector<Face*> fonts(text.styles.size(), nullptr);
  // Looks the fonts up again rather than storing them in the layout, so a layout kept across a
  // cache clearing can still be drawn.
  for (size_t s = 0; s < text.styles.size(); ++s) fonts[s] = Font(family, text.styles[s], scale);
  for (const PlacedGlyph& placed : layout.glyphs) {
    if (placed.style >= fonts.size() || !fonts[placed.style] || placed.code == U' ') continue;
    const Glyph& glyph =
        GlyphOf(*fonts[placed.style], placed.glyph, text.styles[placed.style].italic);
    if (glyph.coverage.empty()) continue;
    const Color& c = text.styles[placed.style].color;
    // With `replace` the tint's colour takes over and just the alpha of the style survives, which
    // gives an underlay one even colour under multicoloured text.
    const Color color = replace ? Color{tint.r, tint.g, tint.b, c.a * tint.a}
                                : Color{c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a};
    // The pen is rounded before the glyph's whole-pixel offset is added, so masks stay on the
    // pixel grid: 10.6 with an offset of 1 gives 12.
    const int x = static_cast<int>(std::lround(left + placed.x)) + glyph.offsetX;
    // `top` counts upwards from the baseline: a baseline at 50 and a top of 20 put the mask's
    // first row at 30.
    const int y = static_cast<int>(std::lround(top + placed.baseline)) - glyph.top;
    list.Mask(glyph.coverage.data(), glyph.width, glyph.height, x, y, color);
  }
}

}  // namespace sp
