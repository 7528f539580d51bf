// Windows bitmaps (DIBs) as the banner and the icon store them: little-endian headers, rows
// padded to 4 bytes, stored bottom up unless the height is negative.
#include "platform/vcl/qt/bitmaps.h"

#include <QByteArray>
#include <QFile>
#include <QResource>

#include <cstdint>
#include <vector>

namespace {

// Turns a stored bitmap or icon into a QImage by decoding its bytes directly. The two public
// readers fetch the data, check the outer file header and find where the info header starts;
// ReadDib then does the decoding for both. Uncompressed resources are wrapped without copying, so
// those bytes stay owned by the resource data. Bytes gives bounds-checked access to the buffer,
// and input that fails a check ends in a null image.
QByteArray Contents(const QString &path) {
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                       static_cast<qsizetype>(resource.size()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Keeps a reference, not a copy, so the QByteArray must outlive it. Ptr does no range check:
// callers have to prove the range with Has first.
class Bytes {
  public:
    explicit Bytes(const QByteArray &data) : data_(data) {}
    bool Has(qint64 offset, qint64 count) const {
        return offset >= 0 && count >= 0 && offset + count <= data_.size();
    }
    // Little-endian, unsigned; 0 beyond the end (callers check Has first).
    qint64 At(qint64 offset, int bytes) const {
        if (!Has(offset, bytes))
            return 0;
        qint64 v = 0;
        // Starts at the highest byte, so 28 00 00 00 (hex) reads as 40.
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(data_[offset + i]);
        return v;
    }
    const unsigned char *Ptr(qint64 offset) const {
        return reinterpret_cast<const unsigned char *>(data_.constData() + offset);
    }

  private:
    const QByteArray &data_;
};

constexpr qint64 kMaxSide = 16384;

// Bytes in a row, rounded up to a multiple of 4: 5 pixels of 24 bits need 15 bytes and take 16.
qint64 Stride(qint64 width, qint64 bits) {
    return (width * bits + 31) / 32 * 4;
}

// The bitmap whose info header starts at `at`, with its pixels at `pixels` (0: right after the
// header and palette); an icon's bitmap is twice as high as its image and ends with the mask.
QImage ReadDib(const Bytes &b, qint64 at, qint64 pixels, bool icon) {
    if (!b.Has(at, 40))
        return {};
    const qint64 header = b.At(at, 4), width = b.At(at + 4, 4), planes = b.At(at + 12, 2),
                 bits = b.At(at + 14, 2), compression = b.At(at + 16, 4), used = b.At(at + 32, 4);
    const auto rawHeight = static_cast<std::int32_t>(b.At(at + 8, 4));
    const bool topDown = rawHeight < 0;
    // Widened before the negation, because the lowest 32-bit value has no positive counterpart in
    // 32 bits.
    qint64 height = topDown ? -static_cast<qint64>(rawHeight) : rawHeight;
    if (icon) {
        if (topDown || height % 2)
            return {};
        height /= 2;
    }
    if (header < 40 || planes != 1 || compression != 0 || width <= 0 || height <= 0 ||
        width > kMaxSide || height > kMaxSide || (bits != 4 && bits != 8 && bits != 24))
        return {};
    // A count of 0 means a full palette: 16 colours at 4 bits, 256 at 8.
    const qint64 colours = bits == 24 ? 0 : used ? used : qint64(1) << bits;
    if (colours > (qint64(1) << bits) || !b.Has(at + header, colours * 4))
        return {};
    std::vector<QRgb> palette;
    for (qint64 i = 0; i < colours; ++i) {
        const unsigned char *c = b.Ptr(at + header + i * 4);
        palette.push_back(qRgb(c[2], c[1], c[0]));
    }
    if (pixels == 0)
        pixels = at + header + colours * 4;
    const qint64 stride = Stride(width, bits), maskStride = Stride(width, 1);
    const qint64 mask = pixels + stride * height;
    // Covers every row of pixels and mask at once; the loops below read through raw pointers and
    // rely on it.
    if (!b.Has(pixels, stride * height) || (icon && !b.Has(mask, maskStride * height)))
        return {};
    QImage image(static_cast<int>(width), static_cast<int>(height),
                 icon ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (qint64 y = 0; y < height; ++y) {
        // Bottom-up storage puts the top line last: with height 32, y 0 reads row 31.
        const qint64 row = topDown ? y : height - 1 - y;
        const unsigned char *from = b.Ptr(pixels + row * stride);
        const unsigned char *clear = icon ? b.Ptr(mask + row * maskStride) : nullptr;
        auto *to = reinterpret_cast<QRgb *>(image.scanLine(static_cast<int>(y)));
        for (qint64 x = 0; x < width; ++x) {
            QRgb pixel = 0;
            if (bits == 24) {
                pixel = qRgb(from[x * 3 + 2], from[x * 3 + 1], from[x * 3]);
            } else {
                // At 4 bits the left pixel is the high half: byte 0x3A gives 3, then 10.
                const unsigned index =
                    bits == 8 ? from[x] : (from[x / 2] >> (x % 2 ? 0 : 4)) & 0x0f;
                // A palette may hold fewer colours than the index can express.
                if (index >= palette.size())
                    return {};
                pixel = palette[index];
            }
            // Mask bits run from the highest down: x 10 tests bit 5 of byte 1.
            if (clear && (clear[x / 8] >> (7 - x % 8)) & 1)
                pixel = qRgba(0, 0, 0, 0);
            to[x] = pixel;
        }
    }
    return image;
}

} // namespace

QImage ReadPlainBitmap(const QString &path) {
    const QByteArray data = Contents(path);
    const Bytes b(data);
    if (!b.Has(0, 14) || data[0] != 'B' || data[1] != 'M' || b.At(14 + 14, 2) != 24)
        return {};
    const qint64 pixels = b.At(10, 4);
    // Pixels cannot start inside the 54 header bytes, and a 0 would make ReadDib compute the
    // position itself.
    if (pixels < 14 + 40)
        return {};
    return ReadDib(b, 14, pixels, false);
}

QImage ReadPlainIcon(const QString &path) {
    const QByteArray data = Contents(path);
    const Bytes b(data);
    // ICONDIR: reserved 0, type 1 (icon), at least one entry; the first entry's image.
    if (!b.Has(0, 6 + 16) || b.At(0, 2) != 0 || b.At(2, 2) != 1 || b.At(4, 2) < 1)
        return {};
    const qint64 size = b.At(6 + 8, 4), offset = b.At(6 + 12, 4);
    if (!b.Has(offset, size) || b.At(offset, 4) != 40)
        return {}; // a PNG image inside, or a header of another kind
    return ReadDib(b, offset, 0, true);
}
