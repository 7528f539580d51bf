// The banner and icon readers of the Qt layer against Qt's own readers, on the program's assets
// (as files and as uncompressed resources), and on damaged copies, which they leave to Qt.
#include "platform/vcl/qt/bitmaps.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const QString kBanner = QStringLiteral(KVN_ASSETS "/banner.bmp");
const QString kIcon = QStringLiteral(KVN_ASSETS "/mainicon.ico");

QImage QtRead(const QString &path, const char *format, QImage::Format as) {
    QImageReader reader(path, format);
    QImage image = reader.read();
    EXPECT_FALSE(image.isNull()) << reader.errorString().toStdString();
    return image.convertToFormat(as);
}

QByteArray Contents(const QString &path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The bytes as a file of that name in the folder; its path.
QString Written(const QTemporaryDir &dir, const QString &name, const QByteArray &data) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(file.write(data), data.size());
    return path;
}

void Put32(QByteArray &data, int at, qint32 value) {
    for (int i = 0; i < 4; ++i)
        data[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

} // namespace

TEST(PlainBitmaps, TheAssetsReadAsQtReadsThem) {
    for (const QString &banner : {kBanner, QStringLiteral(":/assets/banner.bmp")}) {
        const QImage mine = ReadPlainBitmap(banner);
        ASSERT_FALSE(mine.isNull()) << banner.toStdString();
        EXPECT_EQ(mine.format(), QImage::Format_RGB32);
        EXPECT_EQ(mine, QtRead(kBanner, "bmp", QImage::Format_RGB32)) << banner.toStdString();
    }
    for (const QString &icon : {kIcon, QStringLiteral(":/assets/mainicon.ico")}) {
        const QImage mine = ReadPlainIcon(icon);
        ASSERT_FALSE(mine.isNull()) << icon.toStdString();
        EXPECT_EQ(mine.format(), QImage::Format_ARGB32);
        EXPECT_EQ(mine, QtRead(kIcon, "ico", QImage::Format_ARGB32)) << icon.toStdString();
    }
}

// The icon's mask (all clear in the asset) makes pixels transparent: a copy whose mask hides
// the bottom row and one pixel of the top row reads as Qt reads it.
TEST(PlainBitmaps, TheIconsMaskMakesPixelsTransparent) {
    QByteArray data = Contents(kIcon);
    const int mask = 22 + 40 + 16 * 4 + 32 * 32 / 2; // after the header, palette and pixels
    for (int i = 0; i < 4; ++i)
        data[mask + i] = '\xff';  // the bottom row, stored first
    data[mask + 31 * 4] = '\x80'; // the top row's first pixel
    QTemporaryDir dir;
    const QString path = Written(dir, "masked.ico", data);
    const QImage mine = ReadPlainIcon(path);
    const QImage qt = QtRead(path, "ico", QImage::Format_ARGB32);
    ASSERT_FALSE(mine.isNull());
    ASSERT_EQ(mine.size(), qt.size());
    int transparent = 0;
    for (int y = 0; y < qt.height(); ++y)
        for (int x = 0; x < qt.width(); ++x) {
            const QRgb a = mine.pixel(x, y), b = qt.pixel(x, y);
            ASSERT_EQ(qAlpha(a), qAlpha(b)) << x << "," << y;
            if (qAlpha(b) == 0) // a hidden pixel's colour does not count
                ++transparent;
            else
                ASSERT_EQ(a, b) << x << "," << y;
        }
    EXPECT_EQ(transparent, 33);
    EXPECT_EQ(qAlpha(mine.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(mine.pixel(1, 0)), 255);
    EXPECT_EQ(qAlpha(mine.pixel(5, 31)), 0);
}

TEST(PlainBitmaps, ATopDownBitmapIsTheSamePicture) {
    QByteArray data = Contents(kBanner);
    const qint32 height = 145, stride = (417 * 3 + 3) & ~3, pixels = 54;
    QByteArray flipped = data;
    ASSERT_EQ(data.size(), pixels + height * stride);
    for (int row = 0; row < height; ++row)
        flipped.replace(pixels + (height - 1 - row) * stride, stride,
                        data.mid(pixels + row * stride, stride));
    Put32(flipped, 22, -height);
    QTemporaryDir dir;
    EXPECT_EQ(ReadPlainBitmap(Written(dir, "top-down.bmp", flipped)), ReadPlainBitmap(kBanner));
}

// Damaged or other kinds of files: no image, so that the caller takes Qt's reader.
TEST(PlainBitmaps, WhatTheyDoNotReadGivesNoImage) {
    struct Case {
        const char *what;
        QString source;
        std::function<void(QByteArray &)> damage;
        bool icon;
    };
    const Case cases[] = {
        {"a banner cut short", kBanner, [](QByteArray &d) { d.chop(100); }, false},
        {"a banner of 32 bits", kBanner, [](QByteArray &d) { d[28] = 32; }, false},
        {"a compressed banner", kBanner, [](QByteArray &d) { d[30] = 1; }, false},
        {"pixels said to start in the header", kBanner, [](QByteArray &d) { Put32(d, 10, 20); },
         false},
        {"a width of 2^31 - 1", kBanner, [](QByteArray &d) { Put32(d, 18, 0x7fffffff); }, false},
        {"no bitmap at all", kBanner, [](QByteArray &d) { d = "BM"; }, false},
        {"an icon cut short", kIcon, [](QByteArray &d) { d.chop(10); }, true},
        {"an icon whose image lies beyond the file", kIcon,
         [](QByteArray &d) { Put32(d, 6 + 12, 100000); }, true},
        {"an icon with a PNG image", kIcon,
         [](QByteArray &d) { d.replace(22, 8, QByteArray("\x89PNG\r\n\x1a\n", 8)); }, true},
        {"an icon of an odd height", kIcon, [](QByteArray &d) { Put32(d, 22 + 8, 63); }, true},
        {"an icon with a palette too short", kIcon, [](QByteArray &d) { Put32(d, 22 + 32, 2); },
         true},
        {"a cursor file", kIcon, [](QByteArray &d) { d[2] = 2; }, true},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        QByteArray data = Contents(c.source);
        c.damage(data);
        const QString path = Written(dir, "damaged", data);
        EXPECT_TRUE((c.icon ? ReadPlainIcon(path) : ReadPlainBitmap(path)).isNull()) << c.what;
    }
    EXPECT_TRUE(ReadPlainBitmap(dir.filePath("missing.bmp")).isNull());
}
