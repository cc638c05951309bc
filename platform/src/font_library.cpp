/*
 * Loads a regular and a bold font file into memory once and opens fonts of any needed pixel size
 * from those bytes. Open fonts are kept in a list ordered by last use, and the ones unused for
 * longest are closed when it grows past its limit. Line layout splits text at line breaks and can
 * wrap it to a width measured with one of these fonts. Measuring uses the same splitting without
 * wrapping and falls back to an estimate when no font can be opened. SDL_ttf must be initialised
 * before a font is requested, since nothing here does that.
 */
#include "platform/font_library.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <list>
#include <string_view>

#include "engine/core/debug.h"

#ifndef SPIRE_FONT_DIR
// Used when the options name no directory; a build may define its own.
#define SPIRE_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace spire::platform {

namespace {

constexpr const char* kRegularFile = "DejaVuSans.ttf";
constexpr const char* kBoldFile = "DejaVuSans-Bold.ttf";
constexpr int kMinPixelSize = 1;
constexpr int kMaxPixelSize = 512;

// Opening at the end makes tellg give the size. An empty file counts as a failure, as does a read
// that comes up short.
bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    std::streamsize size = in.tellg();
    if (size <= 0) return false;
    out.resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), size));
}

// Width in pixels on one line. A text SDL_ttf cannot measure counts as 0 wide, so wrapping treats
// it as fitting.
int TextWidth(TTF_Font* font, const std::string& text) {
    if (text.empty()) return 0;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
    return w;
}

// Byte length of the first `count` UTF-8 code points of `text` (at least one code point).
size_t CodePointBytes(std::string_view text, int count) {
    // Each round takes one lead byte and the continuation bytes (10xxxxxx) after it, so a cut
    // never falls inside a character. For "éa" and a count of 1 the result is 2 bytes.
    size_t i = 0;
    int seen = 0;
    while (i < text.size()) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        if (++seen >= std::max(count, 1)) break;
    }
    return i;
}

// Splits a word wider than a line into pieces that fit (at least one code point each).
void BreakLongWord(TTF_Font* font, std::string word, int maxWidth, std::vector<std::string>& lines,
                   std::string& current) {
    // Each round removes at least one code point, even when none fits and `count` stays 0, so the
    // loop ends at any width. The remainder goes to `current` rather than to `lines`, so that
    // following words can still join it.
    while (!word.empty() && TextWidth(font, word) > maxWidth) {
        int extent = 0, count = 0;
        TTF_MeasureUTF8(font, word.c_str(), maxWidth, &extent, &count);
        size_t bytes = CodePointBytes(word, count);
        lines.push_back(word.substr(0, bytes));
        word.erase(0, bytes);
    }
    current = word;
}

// Greedy wrapping: each word joins the current line if the whole line, measured together, still
// fits. The space at a break is dropped, while repeated spaces inside a line survive as empty
// words.
void WrapParagraph(TTF_Font* font, std::string_view paragraph, int maxWidth,
                   std::vector<std::string>& lines) {
    std::string current;
    bool started = false;
    size_t pos = 0;
    // The "<=" lets an empty paragraph, or one ending in a space, yield its last empty word; `pos`
    // then passes the size and ends the loop.
    while (pos <= paragraph.size()) {
        size_t space = paragraph.find(' ', pos);
        if (space == std::string_view::npos) space = paragraph.size();
        std::string word(paragraph.substr(pos, space - pos));
        pos = space + 1;
        // A separate flag is needed because an empty `current` can also be a line that began with
        // a space.
        if (started) {
            std::string candidate = current + " " + word;
            if (TextWidth(font, candidate) <= maxWidth) {
                current = std::move(candidate);
                continue;
            }
            lines.push_back(current);
        }
        // The word starts a new line.
        started = true;
        if (TextWidth(font, word) > maxWidth) {
            BreakLongWord(font, word, maxWidth, lines, current);
        } else {
            current = word;
        }
    }
    // The last line is still pending here. An empty paragraph adds one empty line, which keeps
    // blank lines in the text.
    lines.push_back(current);
}

}  // namespace

struct FontLibrary::Impl {
    struct Entry {
        int pixelSize;
        bool bold;
        TTF_Font* font;
    };
    // The open fonts read their glyphs straight from these two buffers, so the buffers must not
    // change or go away while a font is open. The destructor body closes the fonts before the
    // members are destroyed.
    std::vector<unsigned char> regular;
    std::vector<unsigned char> bold;
    bool ok = false;
    size_t maxOpen = 24;
    std::list<Entry> open;  // most recently used first

    ~Impl() {
        for (Entry& e : open) TTF_CloseFont(e.font);
    }

    // Returns the font for a size and weight, opening it on first use. The list keeps ownership,
    // and the pointer holds only until later requests push the entry out, so callers should ask
    // again rather than store it.
    TTF_Font* Get(int pixelSize, bool isBold) {
        if (!ok) return nullptr;
        // Clamped before the search, so that all sizes beyond a limit share one entry.
        pixelSize = std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize);
        for (auto it = open.begin(); it != open.end(); ++it) {
            if (it->pixelSize == pixelSize && it->bold == isBold) {
                // Moves the entry to the front without copying it; splice keeps `it` valid for the
                // next line.
                open.splice(open.begin(), open, it);
                return it->font;
            }
        }
        const std::vector<unsigned char>& data = isBold ? bold : regular;
        SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
        // The 1 hands `rw` to SDL_ttf, which frees it with the font, and also when opening fails.
        TTF_Font* font = rw ? TTF_OpenFontRW(rw, 1, pixelSize) : nullptr;
        if (!font) {
            Debug::LogWarning(std::string("fonts: cannot open size ") + std::to_string(pixelSize) +
                              ": " + TTF_GetError());
            return nullptr;
        }
        TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
        open.push_front({pixelSize, isBold, font});
        // The new font is at the front and the limit is at least 2, so this never closes the font
        // about to be returned.
        while (open.size() > maxOpen) {
            TTF_CloseFont(open.back().font);
            open.pop_back();
        }
        return font;
    }
};

FontLibrary::FontLibrary(const FontOptions& options) : m_impl(std::make_unique<Impl>()) {
    std::string dir = options.fontDir.empty() ? std::string(SPIRE_FONT_DIR) : options.fontDir;
    m_impl->maxOpen = static_cast<size_t>(std::max(options.maxOpenFonts, 2));
    std::string regularPath = dir + "/" + kRegularFile;
    std::string boldPath = dir + "/" + kBoldFile;
    if (!ReadFile(regularPath, m_impl->regular)) {
        // Leaves `ok` false, so every font request returns null and Measure uses its estimate. A
        // missing bold file is milder: the regular bytes are copied in its place.
        Debug::LogError("fonts: cannot read " + regularPath + "; text will not be drawn");
        return;
    }
    if (!ReadFile(boldPath, m_impl->bold)) {
        Debug::LogWarning("fonts: cannot read " + boldPath + "; bold text uses the regular font");
        m_impl->bold = m_impl->regular;
    }
    m_impl->ok = true;
}

FontLibrary::~FontLibrary() = default;

bool FontLibrary::Ok() const {
    return m_impl->ok;
}

TTF_Font* FontLibrary::Font(int pixelSize, bool bold) {
    return m_impl->Get(pixelSize, bold);
}

// Always gives at least one line: empty text is one empty line, and "a\n" gives "a" and an empty
// one. Wrapping needs a font and a positive width; otherwise paragraphs are kept whole, which is
// how Measure calls it with a null font.
std::vector<std::string> FontLibrary::LayoutLines(TTF_Font* font, const std::string& text,
                                                  int maxWidthPixels, bool wrap) {
    std::vector<std::string> lines;
    std::string_view rest(text);
    while (true) {
        size_t nl = rest.find('\n');
        std::string_view paragraph = rest.substr(0, nl);
        // Drops the CR of a CRLF line end, which would otherwise be measured and drawn as a
        // character.
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
        if (wrap && maxWidthPixels > 0 && font) {
            WrapParagraph(font, paragraph, maxWidthPixels, lines);
        } else {
            lines.emplace_back(paragraph);
        }
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return lines;
}

Vector2 FontLibrary::Measure(const std::string& text, float fontSize, bool bold) {
    std::vector<std::string> lines = LayoutLines(nullptr, text, 0, false);
    TTF_Font* font = Font(static_cast<int>(std::lround(fontSize)), bold);
    if (!font) {
        // The engine's own estimate, so layout still works without fonts.
        size_t widest = 0;
        for (const std::string& line : lines) widest = std::max(widest, line.size());
        // Counts bytes, not characters. Four ASCII letters at size 20 give 0.55 * 20 * 4 = 44 wide
        // and 20 high.
        return {0.55f * fontSize * static_cast<float>(widest),
                fontSize * static_cast<float>(lines.size())};
    }
    // Measured at the rounded size, then scaled to the exact one.
    float pixelSize =
        static_cast<float>(std::clamp<long>(std::lround(fontSize), kMinPixelSize, kMaxPixelSize));
    // Size 14.4 is measured at 14 and scaled by about 1.03. Size 1024 is measured at the limit of
    // 512 and doubled. A size of zero or less measures as zero.
    float k = fontSize > 0 ? fontSize / pixelSize : 0.f;
    int widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, TextWidth(font, line));
    // The first line takes the font's full height and each further one adds the line skip.
    int height = TTF_FontHeight(font) + TTF_FontLineSkip(font) * static_cast<int>(lines.size() - 1);
    return {static_cast<float>(widest) * k, static_cast<float>(height) * k};
}

}  // namespace spire::platform
