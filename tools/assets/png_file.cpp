/*
 * Turns a PixelCanvas into a complete PNG held in a string. EncodePng lays the rows out as raw
 * scanlines, deflates them with zlib in one go and wraps the result in chunks. Chunk frames each
 * piece with Put32, which writes numbers high byte first, as PNG requires.
 */
#include "png_file.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace spire::assets {
namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts only the data, while the CRC also covers the four type letters, so `start` is
// taken after the length is written.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, static_cast<uint32_t>(
                   crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

}  // namespace

std::string EncodePng(const PixelCanvas& canvas) {
    const int w = canvas.Width(), h = canvas.Height();
    // Each row starts with filter type 0 (none).
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(w * 4 + 1) * h);
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        const auto row = canvas.Pixels().begin() + static_cast<long>(y) * w * 4;
        raw.insert(raw.end(), row, row + w * 4);
    }
    // compressBound gives the worst-case size; compress2 then overwrites packedSize with the real
    // one, and the resize below drops the unused tail.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) !=
        Z_OK)
        throw std::runtime_error("PNG compression failed");
    packed.resize(packedSize);

    std::vector<uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(w));
    Put32(header, static_cast<uint32_t>(h));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, adaptive, no interlace
    Chunk(file, "IHDR", header);
    Chunk(file, "IDAT", packed);
    Chunk(file, "IEND", {});
    return std::string(file.begin(), file.end());
}

}  // namespace spire::assets
