#pragma once
// Label text: the rich-text markup, line layout shaped by HarfBuzz (right-to-left labels place
// each line from the right) and glyphs drawn by FreeType from the module's fonts.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/color.h"
#include "engine/render/raster.h"
#include "engine/ui/ui.h"

namespace sp {

class Resources;

// The bytes of one font file; `keep` holds them alive when they are not packaged.
struct FontBytes {
  std::span<const unsigned char> bytes;
  std::shared_ptr<const void> keep;
};
// Finds a font file by name ("DejaVuSans.ttf"); nothing when there is none.
using FontLoader = std::function<std::optional<FontBytes>(const std::string& fileName)>;
// The fonts of the engine's resources ("fonts/<file>"), packaged or in the resources folder.
FontLoader FontsOf(const Resources& resources);
// The fonts of one folder.
FontLoader FontFolder(std::string folder);

struct TextStyle {
  bool bold = false;
  bool italic = false;
  Color color{1, 1, 1, 1};
  float size = 48;  // canvas units
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A label's characters (code points) with one style each. Line breaks stay as '\n'.
struct RichText {
  std::u32string text;
  std::vector<uint16_t> style;  // index into styles, one per character
  std::vector<TextStyle> styles;
};

// Reads the markup the labels use: <b>, <i>, <color=#RRGGBB[AA]> or a colour name, <alpha=#AA>,
// <size=N>, <size=N%>, <size=+N>/<size=-N>, <br>, <noparse>; <u>, <s>, <font=...> and <mark...>
// are taken out without effect. A tag it does not know stays in the text, as do all tags when
// `markup` is false.
RichText ParseRichText(std::string_view utf8, bool markup, const TextStyle& base);

// Where the glyphs of a text go, in pixels from the top-left corner of its box.
struct PlacedGlyph {
  char32_t code;  // the first character the glyph shows
  uint16_t style;
  uint32_t glyph;  // in the style's font
  float x;         // the glyph's origin on its baseline
  float baseline;  // from the box top
};

struct TextLayout {
  std::vector<PlacedGlyph> glyphs;
  float width = 0, height = 0;  // of the laid-out text
};

// Opens the fonts a loader finds (DejaVuSans.ttf, DejaVuSans-Bold.ttf, ...) and keeps the glyphs
// it has drawn. Main thread only.
class TextRenderer {
 public:
  // Without a loader there are no fonts, and labels are not drawn.
  explicit TextRenderer(FontLoader fonts = {});
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // False when the default font cannot be opened: labels are then not drawn.
  bool available();

  // `scale` is pixels per canvas unit. Lines wrap at spaces to fit `boxWidth` pixels (a word
  // longer than the box breaks anywhere); each line is aligned in the box. A right-to-left text
  // comes with its Latin runs mirrored (as the localisation prepares it): its lines run from the
  // right end to the left, each Latin run read left to right, and a run that wraps keeps its
  // first words on the upper line.
  TextLayout Layout(const RichText& text, const std::string& family, float scale, float boxWidth,
                    TextAlign alignment, bool rightToLeft);

  // The scale to draw at for a host's text scale: `scale` grown by up to `textScale`, as far as
  // the text still fits `boxWidth` x `boxHeight` pixels (never below `scale`, whose fit the
  // layouts are made for).
  float GrownScale(const RichText& text, const std::string& family, float scale, float boxWidth,
                   float boxHeight, TextAlign alignment, bool rightToLeft, float textScale);

  // Records a laid-out text with its top-left corner at (left, top); `tint` multiplies every
  // style's colour, or replaces it (keeping the styles' alpha) when `replace` is set. The glyphs
  // stay in memory until the next BeginFrame.
  void Draw(DrawList& list, const RichText& text, const TextLayout& layout,
            const std::string& family, float scale, float left, float top, const Color& tint,
            bool replace);

  // Before a frame's text: forgets glyphs when too many are kept.
  void BeginFrame();
  size_t cachedGlyphs() const { return glyphCount_; }
  // Changes whenever glyphs are forgotten: copies of their masks (a GPU atlas) are stale then.
  uint64_t generation() const { return generation_; }

 private:
  struct Glyph {
    int width = 0, height = 0;
    int offsetX = 0;  // from the pen to the bitmap's left column
    int top = 0;      // from the baseline up to the bitmap's top row
    std::vector<uint8_t> coverage;
  };
  struct Face;
  struct FontFile;
  Face* Font(const std::string& family, const TextStyle& style, float scale);
  const Glyph& GlyphOf(Face& face, uint32_t glyph, bool italic);
  std::shared_ptr<FontFile> File(const std::string& name);

  FontLoader loader_;
  struct Library;
  std::unique_ptr<Library> library_;
  std::map<std::string, std::shared_ptr<FontFile>> files_;  // by file name; null: missing
  std::map<std::string, std::unique_ptr<Face>> faces_;      // by file and pixel size
  size_t glyphCount_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace sp
