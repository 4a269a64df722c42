// Draws the program's icon for the desktop from its own 32 × 32 picture (ui/lorvik.xpm): PNGs
// of the hicolor theme's sizes, and a scalable SVG with one square a pixel.
// Usage: make_icons lorvik.xpm OUTDIR  → OUTDIR/hicolor/<n>x<n>/apps/lorvik.png,
//                                        OUTDIR/hicolor/scalable/apps/lorvik.svg
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextStream>

#include <cstdio>

namespace {

bool fail(const char* what, const QString& path) {
    std::fprintf(stderr, "make_icons: %s %s\n", what, qPrintable(path));
    return false;
}

// Whole multiples keep every pixel square; other sizes go through the next larger multiple
// and are then smoothed down, so that lines stay sharp.
QImage scaled(const QImage& picture, int size) {
    const int side = picture.width();
    if (size % side == 0)
        return picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const int up = side * ((size + side - 1) / side);
    return picture.scaled(up, up, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool writePng(const QImage& picture, int size, const QString& out) {
    const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(out).arg(size);
    if (!QDir().mkpath(dir)) return fail("cannot make", dir);
    const QString path = dir + QStringLiteral("/lorvik.png");
    return scaled(picture, size).save(path, "PNG") || fail("cannot write", path);
}

// A run of equal pixels along a row is one rectangle.
bool writeSvg(const QImage& picture, const QString& out) {
    const QString dir = out + QStringLiteral("/hicolor/scalable/apps");
    if (!QDir().mkpath(dir)) return fail("cannot make", dir);
    QFile file(dir + QStringLiteral("/lorvik.svg"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail("cannot write", file.fileName());
    QTextStream svg(&file);
    const int w = picture.width(), h = picture.height();
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h
        << "\" viewBox=\"0 0 " << w << ' ' << h << "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w;) {
            const QRgb colour = picture.pixel(x, y);
            int end = x + 1;
            while (end < w && picture.pixel(end, y) == colour)
                ++end;
            if (qAlpha(colour) != 0)
                svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x
                    << "\" height=\"1\" fill=\"" << QColor(colour).name() << "\"/>\n";
            x = end;
        }
    }
    svg << "</svg>\n";
    svg.flush();
    return file.error() == QFile::NoError || fail("cannot write", file.fileName());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icons lorvik.xpm OUTDIR\n");
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[1]), out = QString::fromLocal8Bit(argv[2]);
    const QImage picture = QImage(in, "XPM").convertToFormat(QImage::Format_ARGB32);
    if (picture.isNull() || picture.width() != picture.height()) {
        fail("not a square picture:", in);
        return 1;
    }
    bool ok = writeSvg(picture, out);
    for (int size : {16, 32, 48, 64, 128, 256})
        ok = writePng(picture, size, out) && ok;
    return ok ? 0 : 1;
}
