/*
 * Draws small palette pictures and turns them into file bytes. A TPicture keeps one byte per pixel
 * that indexes its palette, and Rect, Disc and Gradient paint those indices. Each picture maker
 * builds its palette from Ramp runs plus a few fixed colours. It then paints shapes whose choices
 * come from a TDice seeded by the caller's seed, not from any outside random source. BmpBytes
 * writes the indices or their Rgb colours directly, GifBytes packs each frame through Lzw and
 * SubBlocks under one colour table, and JpegBytes hands the Rgb colours to the platform encoder.
 */
#include "CityPictures.h"

#include "CityBytes.h"
#include "CityFont.h"

#include "platform/Error.h"
#include "platform/JpegWriter.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tarn::city {

namespace {

// A small deterministic random source (xorshift32).
struct TDice {
    // The xorshift state. A zero state would stay zero for ever, so the constructor swaps a zero
    // for 1.
    uint32_t S;
    explicit TDice(uint32_t seed) : S(seed * 2654435761u + 0x9E3779B9u) { if (!S) S = 1; }
    uint32_t Next()
    {
        S ^= S << 13;
        S ^= S >> 17;
        S ^= S << 5;
        return S;
    }
    // Both ends are inclusive: Range(0, 7) answers one of 0..7, because the modulus is hi - lo +
    // 1.
    int32_t Range(int32_t lo, int32_t hi) { return lo + int32_t(Next() % uint32_t(hi - lo + 1)); }
};

// Packs GIF codes of growing width, least significant bit first.
class TBitPacker {
public:
    // Ors the code in above the bits already waiting, then moves out whole bytes, low byte first.
    // Used is below 8 before each call and codes are at most 12 bits wide, so the accumulator
    // holds at most 19 bits.
    void Put(uint32_t code, int bits)
    {
        Acc |= code << Used;
        Used += bits;
        while (Used >= 8) {
            Bytes += char(Acc & 0xFF);
            Acc >>= 8;
            Used -= 8;
        }
    }
    std::string Finish()
    {
        // Any bits left over go out in one last byte, padded with zero bits above them.
        if (Used > 0) Bytes += char(Acc & 0xFF);
        return Bytes;
    }

private:
    std::string Bytes;
    uint32_t Acc = 0;
    int Used = 0;
};

// GIF's LZW. The table maps a known string's code, shifted left 8 and ored with the next byte, to
// the string's own code. With minCode 7 the clear code is 128, end is 129, new codes start at 130
// and codes begin 8 bits wide.
std::string Lzw(const std::vector<uint8_t>& pixels, int minCode)
{
    const uint32_t clear = 1u << minCode, end = clear + 1;
    TBitPacker out;
    std::unordered_map<uint32_t, uint32_t> table;
    uint32_t next = end + 1;
    int width = minCode + 1;
    out.Put(clear, width);
    // An empty picture still gets a valid stream: a clear code, then the end code.
    if (pixels.empty()) {
        out.Put(end, width);
        return out.Finish();
    }
    uint32_t prefix = pixels[0];
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        const uint8_t c = pixels[i];
        const uint32_t key = (prefix << 8) | c;
        const auto it = table.find(key);
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        out.Put(prefix, width);
        // Codes stop at 4096, the 12-bit limit. Once the table is full, the prefix just written is
        // followed by a clear code at the current width, and the table, the next code and the
        // width all start over.
        if (next < 4096) {
            table.emplace(key, next++);
            // The reader widens its codes one code later than it adds them.
            if (next > (1u << width) && width < 12) ++width;
        } else {
            out.Put(clear, width);
            table.clear();
            next = end + 1;
            width = minCode + 1;
        }
        prefix = c;
    }
    // The string still pending at the end has not been written yet, so it goes out before the end
    // code.
    out.Put(prefix, width);
    out.Put(end, width);
    return out.Finish();
}

// Splits the data into GIF sub-blocks, each led by its length of at most 255, and ends them with a
// zero-length block. For example, 600 bytes become blocks of 255, 255 and 90, then a 0.
void SubBlocks(std::string& b, const std::string& data)
{
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        b += char(n);
        b.append(data, at, n);
    }
    b += '\0';
}

} // namespace

TPicture::TPicture(int32_t width, int32_t height, std::vector<uint32_t> palette)
    : Width(width), Height(height), Palette(std::move(palette)), Pixels(std::size_t(width) * std::size_t(height), 0)
{
    // A pixel is one byte, so more than 256 colours could not be indexed. Every pixel starts as
    // index 0, the first colour.
    if (Palette.empty() || Palette.size() > 256) throw ETarnError("a picture palette holds 1 to 256 colours");
}

void TPicture::Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour)
{
    // Clipping can leave x0 >= x1 or y0 >= y1, and then the loops paint nothing.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, Width);
    y1 = std::min(y1, Height);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) At(x, y) = colour;
}

void TPicture::Disc(int32_t cx, int32_t cy, int32_t r, uint8_t colour)
{
    // The row and column bounds are clipped, and each pixel is kept only if its squared integer
    // distance from the centre is at most r squared.
    for (int32_t y = std::max(cy - r, 0); y <= std::min(cy + r, Height - 1); ++y)
        for (int32_t x = std::max(cx - r, 0); x <= std::min(cx + r, Width - 1); ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) At(x, y) = colour;
}

void TPicture::Gradient(int32_t y0, int32_t y1, uint8_t first, uint8_t last)
{
    // The divisor is y1 - y0 - 1, so row y0 gets `first` and row y1 - 1 gets `last`. With y0 0, y1
    // 100, first 0 and last 31, row 99 gets 31 * 99 / 99 = 31. Rows outside the picture are
    // skipped but still count in the step.
    const int32_t span = std::max(y1 - y0 - 1, 1);
    for (int32_t y = std::max(y0, 0); y < std::min(y1, Height); ++y) {
        const uint8_t c = uint8_t(first + (int32_t(last) - int32_t(first)) * (y - y0) / span);
        for (int32_t x = 0; x < Width; ++x) At(x, y) = c;
    }
}

std::vector<uint32_t> TPicture::Rgb() const
{
    std::vector<uint32_t> rgb(Pixels.size());
    for (std::size_t i = 0; i < Pixels.size(); ++i)
        rgb[i] = Pixels[i] < Palette.size() ? Palette[Pixels[i]] : 0;
    return rgb;
}

std::vector<uint32_t> Ramp(uint32_t from, uint32_t to, int steps)
{
    std::vector<uint32_t> colours;
    for (int i = 0; i < steps; ++i) {
        uint32_t c = 0;
        for (int shift : {16, 8, 0}) {
            const int a = int((from >> shift) & 0xFF), b = int((to >> shift) & 0xFF);
            // Each channel is interpolated on its own with integer division. Red going from 0 to
            // 255 in 3 steps gives 0, 127 and 255. A single step gives `from` alone, since the
            // divisor is at least 1.
            c |= uint32_t(a + (b - a) * i / std::max(steps - 1, 1)) << shift;
        }
        colours.push_back(c);
    }
    return colours;
}

std::string BmpBytes(const TPicture& p, int bits)
{
    if (bits != 8 && bits != 24) throw ETarnError("BMP pictures are written with 8 or 24 bits a pixel");
    // Rows are padded to a multiple of 4 bytes: a 24-bit row 10 pixels wide takes 30 bytes, padded
    // to 32.
    const uint32_t stride = (uint32_t(p.Width) * uint32_t(bits) / 8 + 3) & ~3u;
    const uint32_t table = bits == 8 ? 256 * 4 : 0;
    // A 14-byte file header and a 40-byte info header come before the colour table; only 8-bit
    // pictures have a table.
    const uint32_t offset = 14 + 40 + table;
    std::string b = "BM";
    Put32(b, offset + stride * uint32_t(p.Height));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, uint32_t(p.Width));
    Put32(b, uint32_t(p.Height));
    Put16(b, 1);
    Put16(b, uint32_t(bits));
    Put32(b, 0);  // no compression
    Put32(b, stride * uint32_t(p.Height));
    Put32(b, 2835);  // 72 dots an inch
    Put32(b, 2835);
    Put32(b, bits == 8 ? uint32_t(p.Palette.size()) : 0);
    Put32(b, 0);
    if (bits == 8)
        for (std::size_t i = 0; i < 256; ++i) Put32(b, i < p.Palette.size() ? p.Palette[i] : 0);
    const std::vector<uint32_t> rgb = p.Rgb();
    // BMP stores the bottom row first, and 24-bit pixels are written blue, green, red.
    for (int32_t y = p.Height - 1; y >= 0; --y) {
        const std::size_t row = b.size();
        for (int32_t x = 0; x < p.Width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(p.Width) + std::size_t(x);
            if (bits == 8) {
                b += char(p.Pixels[i]);
            } else {
                b += char(rgb[i] & 0xFF);
                b += char((rgb[i] >> 8) & 0xFF);
                b += char((rgb[i] >> 16) & 0xFF);
            }
        }
        // Fills the row out to the padded stride with zero bytes.
        b.resize(row + stride, '\0');
    }
    return b;
}

std::string GifBytes(const std::vector<TPicture>& frames, int32_t delay)
{
    if (frames.empty()) throw ETarnError("a GIF picture needs a frame");
    const TPicture& first = frames.front();
    // The smallest depth whose 2^depth entries hold the palette, and at least 1. A palette of 67
    // colours gives depth 7 and a table of 128.
    int depth = 1;
    while ((1u << depth) < first.Palette.size()) ++depth;
    std::string b = "GIF89a";
    Put16(b, uint32_t(first.Width));
    Put16(b, uint32_t(first.Height));
    // The flag 0x80 marks a global table. Bits 4 to 6 hold the colour resolution and bits 0 to 2
    // the table's size, each written as depth - 1.
    b += char(0x80 | ((depth - 1) << 4) | (depth - 1));  // a global table of 2^depth colours
    // Background index 0, then no aspect ratio.
    b += '\0';
    b += '\0';
    for (std::size_t i = 0; i < (std::size_t(1) << depth); ++i) {
        const uint32_t c = i < first.Palette.size() ? first.Palette[i] : 0;
        b += char((c >> 16) & 0xFF);
        b += char((c >> 8) & 0xFF);
        b += char(c & 0xFF);
    }
    // Loop for ever.
    b += "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
    // A loop count of 0, which readers take as endless.
    Put16(b, 0);
    b += '\0';
    // GIF does not allow an LZW minimum code size below 2, so two-colour pictures still start at
    // 2.
    const int minCode = std::max(depth, 2);
    // Only the first frame's palette is written, so a later frame's indices are read against it.
    for (const TPicture& f : frames) {
        if (f.Width != first.Width || f.Height != first.Height)
            throw ETarnError("the frames of a GIF picture differ in size");
        b += "\x21\xF9\x04";
        b += char(1 << 2);  // keep the frame under the next one
        Put16(b, uint32_t(delay));
        // An unused transparent index, then the extension's terminator.
        b += '\0';
        b += '\0';
        b += '\x2C';
        Put16(b, 0);
        Put16(b, 0);
        Put16(b, uint32_t(f.Width));
        Put16(b, uint32_t(f.Height));
        // No local colour table and no interlacing.
        b += '\0';
        b += char(minCode);
        SubBlocks(b, Lzw(f.Pixels, minCode));
    }
    b += '\x3B';
    return b;
}

std::string JpegBytes(const TPicture& picture, int32_t quality)
{
    const std::vector<uint32_t> rgb = picture.Rgb();
    return EncodeJpeg(rgb.data(), picture.Width, picture.Height, quality);
}

// The palette holds 67 entries, so indices 64 to 66 are the last three pushed. The dice are drawn
// in a fixed order: the wall colour, one glass shade per window, then three trees. Adding a draw
// earlier changes everything after it for a seed.
TPicture FacadePicture(int32_t width, int32_t height, uint32_t seed)
{
    // 0..31 sky, 32..47 wall, 48..55 windows, 56..63 trees, 64 roof, 65 door, 66 ground.
    std::vector<uint32_t> palette = Ramp(0x5C8FD6, 0xDCEBFA, 32);
    TDice dice(seed);
    const uint32_t walls[] = {0xE4D2B8, 0xD9B8A0, 0xE8E0C8, 0xC8D4DC, 0xE6C8C8};
    const uint32_t wall = walls[dice.Next() % 5];
    for (uint32_t c : Ramp(wall, wall & 0xB0B0B0, 16)) palette.push_back(c);
    for (uint32_t c : Ramp(0x2A4A6E, 0x9CC4E4, 8)) palette.push_back(c);
    for (uint32_t c : Ramp(0x1E5A28, 0x6AAA4A, 8)) palette.push_back(c);
    palette.push_back(0x8A3A2A);
    palette.push_back(0x5A3A22);
    palette.push_back(0x7A7A72);
    TPicture p(width, height, palette);
    const int32_t ground = height * 5 / 6;
    p.Gradient(0, ground, 0, 31);
    p.Rect(0, ground, width, height, 66);
    const int32_t x0 = width / 8, x1 = width - width / 8, top = height / 4;
    for (int32_t y = top; y < ground; ++y)
        for (int32_t x = x0; x < x1; ++x) p.At(x, y) = uint8_t(32 + (x - x0) * 15 / std::max(x1 - x0, 1));
    // A roof strip 6 pixels high sits just above the wall and overhangs it by 3 pixels on each
    // side.
    p.Rect(x0 - 3, top - 6, x1 + 3, top, 64);
    // About 22 pixels a floor and 18 a column, with at least 2 of each. At height 120, ground is
    // at 100 and top at 30, giving 70 / 22 = 3 floors of 23 pixels.
    const int32_t floors = std::max(2, (ground - top) / 22), columns = std::max(2, (x1 - x0) / 18);
    const int32_t cellW = (x1 - x0) / columns, cellH = (ground - top) / floors;
    for (int32_t f = 0; f < floors; ++f)
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t wx = x0 + c * cellW + cellW / 4, wy = top + f * cellH + cellH / 4;
            // The middle cell of the lowest floor is a door instead of a window, and it reaches
            // down to the ground.
            if (f == floors - 1 && c == columns / 2) {
                p.Rect(wx, wy, wx + cellW / 2, ground, 65);
                continue;
            }
            const uint8_t glass = uint8_t(48 + dice.Range(0, 7));
            p.Rect(wx, wy, wx + cellW / 2, wy + cellH / 2, glass);
        }
    // The trees are drawn after the house, so they cover it. Each sits half its radius above the
    // ground line, anywhere across the width.
    for (int i = 0; i < 3; ++i) {
        const int32_t tx = dice.Range(0, width - 1), r = dice.Range(height / 14, height / 8);
        p.Disc(tx, ground - r / 2, r, uint8_t(56 + dice.Range(0, 7)));
    }
    return p;
}

TPicture MapSheetPicture(int32_t width, int32_t height, uint32_t seed)
{
    // 0..15 the desk, 16 paper, 17 frame, 18 blocks, 19 streets, 20 park,
    // 21 river, 22 ruler, 23 ticks, 24 pencil, 25 its lead, 26 ink.
    std::vector<uint32_t> palette = Ramp(0x8A5A32, 0xB98452, 16);
    for (uint32_t c : {0xFBF8EE, 0x3A3A46, 0xEFD9B0, 0xFFFFFF, 0xA8D49A, 0x8CC2EA, 0xF0D25A, 0x4A3A20, 0xE8A020,
                       0x303030, 0x5A3C78})
        palette.push_back(c);
    TPicture p(width, height, palette);
    TDice dice(seed);
    p.Gradient(0, height, 0, 15);
    // The sheet, a little turned away from the desk's edges by its margins.
    const int32_t x0 = width / 12, y0 = height / 10, x1 = width - width / 8, y1 = height - height / 8;
    p.Rect(x0, y0, x1, y1, 16);
    const int32_t m = std::max(4, width / 40);
    // Filling the frame colour and then the paper colour one pixel inside it leaves a frame line
    // one pixel wide.
    p.Rect(x0 + m, y0 + m, x1 - m, y1 - m, 17);
    p.Rect(x0 + m + 1, y0 + m + 1, x1 - m - 1, y1 - m - 1, 16);
    // The plan: blocks between streets, a park, the river across.
    const int32_t px0 = x0 + m + 3, py0 = y0 + m + 3, px1 = x1 - m - 3, py1 = y1 - m - 3 - height / 12;
    const int32_t cell = std::max(6, width / 18);
    for (int32_t y = py0; y + 3 < py1; y += cell)
        for (int32_t x = px0; x + 3 < px1; x += cell)
            p.Rect(x + 2, y + 2, std::min(x + cell - 1, px1), std::min(y + cell - 1, py1), uint8_t(dice.Next() % 9 ? 18 : 20));
    for (int32_t x = px0; x < px1; ++x) {
        // The river makes one full sine wave across the plan's width, swinging an eighth of the
        // plan's height, and is 2 * cell / 3 thick.
        const int32_t y = (py0 + py1) / 2 + int32_t(std::lround((py1 - py0) / 8.0 * std::sin(x * 6.283 / (px1 - px0))));
        p.Rect(x, y - cell / 3, x + 1, y + cell / 3, 21);
    }
    // Its title under the plan.
    DrawCaption(p, "ЛИСТОГРАД", py1 + 3, 26, 16);
    // A ruler and a pencil lying on it.
    const int32_t ry = y1 - height / 20;
    p.Rect(x0 - width / 30, ry, x1 - width / 4, ry + height / 16, 22);
    for (int32_t x = x0; x < x1 - width / 4; x += std::max(3, width / 60))
        p.Rect(x, ry, x + 1, ry + height / (x % 5 == 0 ? 40 : 60), 23);
    const int32_t cx = x1 + width / 40;
    // The pencil stands just right of the sheet, with its lead drawn under its body.
    p.Rect(cx, y0 + height / 8, cx + std::max(3, width / 50), y1 - height / 5, 24);
    p.Rect(cx, y1 - height / 5, cx + std::max(3, width / 50), y1 - height / 6, 25);
    return p;
}

TPicture BannerPicture(int32_t width, int32_t height, uint32_t seed, int32_t frame, const std::string& caption)
{
    constexpr int32_t BannerStrip = 70;  // the height the caption is set for
    // The dice are seeded the same for every frame, so each frame makes the same draws. Only the
    // shift of frame * width / 7 and the dot differ, which makes the discs drift right and wrap
    // around.
    TDice dice(seed);
    const uint32_t hues[] = {0x1F4E8C, 0x8C1F3A, 0x1F7A4E, 0x6A2A8C, 0xB0601A};
    const uint32_t base = hues[dice.Next() % 5];
    // 24 shades from the hue to white (0 to 23), then gold (24) and white (25).
    std::vector<uint32_t> palette = Ramp(base, 0xFFFFFF, 24);
    palette.push_back(0xFFD040);
    palette.push_back(0xFFFFFF);
    TPicture p(width, height, palette);
    p.Gradient(0, height, 0, 18);
    for (int i = 0; i < 5; ++i) {
        // One draw a statement: the order of a call's arguments is the compiler's.
        const int32_t x = (dice.Range(0, width - 1) + frame * width / 7) % width;
        const int32_t y = dice.Range(0, height - 1);
        const int32_t r = dice.Range(height / 8, height / 3);
        p.Disc(x, y, r, uint8_t(dice.Range(8, 22)));
    }
    p.Rect(0, height - 6, width, height, 24);
    // A bright dot that runs along the lower band from frame to frame.
    p.Disc((frame * 23 + 10) % width, height - 12, 5, 25);
    // A banner's caption at its top; a larger picture's as large as it fits.
    DrawCaption(p, caption, 8 * height / BannerStrip, 25, 0, 2 * height / BannerStrip);
    return p;
}

} // namespace tarn::city
