// Renders an SVG file at build time: the logo the screens show and the
// application icon in every size the systems want.
//
//   miravo-render-svg IN.svg OUT.png WIDTH     a PNG of the given width (height
//                                              follows the aspect ratio)
//   miravo-render-svg --icns IN.svg OUT.icns   the macOS icon set: PNG images
//                                              of 16 to 1024 pixels in one file
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QtEndian>
#include <cstdio>

namespace {

QImage render(QSvgRenderer &svg, int width) {
    const QSizeF size = svg.viewBoxF().size();
    const int height = qRound(width * size.height() / size.width());
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    return image;
}

QByteArray bigEndian32(quint32 v) {
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(v, out.data());
    return out;
}

// An .icns file is the tag "icns" and its total length, then one block per
// image: a four-letter type naming the pixel size, the block's length with
// its 8-byte head, and the image. Since macOS 10.7 every type below holds a
// PNG. The @2x types let Retina screens take the sharper picture.
bool writeIcns(QSvgRenderer &svg, const QString &path) {
    static const struct {
        const char *type;
        int pixels;
    } kinds[] = {{"icp4", 16},  {"icp5", 32},  {"ic11", 32},  {"icp6", 64},  {"ic12", 64},  {"ic07", 128},
                 {"ic08", 256}, {"ic13", 256}, {"ic09", 512}, {"ic14", 512}, {"ic10", 1024}};
    QByteArray blocks;
    for (const auto &kind : kinds) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!render(svg, kind.pixels).save(&buffer, "PNG")) return false;
        blocks += QByteArray(kind.type, 4) + bigEndian32(quint32(png.size() + 8)) + png;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write("icns" + bigEndian32(quint32(blocks.size() + 8)) + blocks);
    return file.commit();
}

int usage() {
    std::fprintf(stderr, "usage: miravo-render-svg IN.svg OUT.png WIDTH\n"
                         "       miravo-render-svg --icns IN.svg OUT.icns\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc < 4) return usage();
    const bool icns = QByteArray(argv[1]) == "--icns";
    const char *in = argv[icns ? 2 : 1];
    const QString out = QString::fromLocal8Bit(argv[icns ? 3 : 2]);
    QSvgRenderer svg(QString::fromLocal8Bit(in));
    if (!svg.isValid()) {
        std::fprintf(stderr, "invalid svg: %s\n", in);
        return 1;
    }
    if (icns) return writeIcns(svg, out) ? 0 : 1;
    bool ok = false;
    const int width = QByteArray(argv[3]).toInt(&ok);
    if (!ok || width <= 0 || width > 8192) return usage();
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly) || !render(svg, width).save(&file, "PNG")) return 1;
    return file.commit() ? 0 : 1;
}
