#include "ui/timage.h"

#include "ui/clicks.h"

#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <vector>

namespace {

// The same picture at twice its size: ":/images/image1.png" → ":/images/image1@2x.png".
QString atTwiceTheSize(const QString &resource)
{
    const qsizetype dot = resource.lastIndexOf(u'.');
    return resource.left(dot) + QStringLiteral("@2x") + resource.mid(dot);
}

// Decoded and premultiplied here: QPixmap would convert a picture with
// transparent parts to the screen's form on Qt's pool of threads (three for
// the widest banner), which then idle on beside the program. The opaque
// pictures come out of the decoder in the screen's form already.
QPixmap decoded(const QString &resource, qreal ratio)
{
    QImage image(resource);
    if (image.format() == QImage::Format_ARGB32) {
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qPremultiply(line[x]);
        }
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// Per destination column (or row): the source pixels it covers and the
// share of each.
struct Tap
{
    int first = 0;
    std::vector<float> weights;
};

std::vector<Tap> taps(int from, int to)
{
    std::vector<Tap> result(to);
    const double step = double(from) / to;
    for (int d = 0; d < to; ++d) {
        const double begin = d * step;
        const double end = (d + 1) * step;
        Tap &tap = result[d];
        tap.first = int(begin);
        for (int s = tap.first; s < from && s < end; ++s)
            tap.weights.push_back(float((std::min(end, s + 1.0) - std::max(begin, double(s))) / step));
    }
    return result;
}

// One source line averaged across into the destination's width: four floats
// (alpha, red, green, blue) per destination pixel.
void averageAcross(const QRgb *line, const std::vector<Tap> &columns, float *out)
{
    for (const Tap &tap : columns) {
        for (size_t i = 0; i < tap.weights.size(); ++i) {
            const QRgb p = line[tap.first + int(i)];
            const float w = tap.weights[i];
            out[0] += w * qAlpha(p);
            out[1] += w * qRed(p);
            out[2] += w * qGreen(p);
            out[3] += w * qBlue(p);
        }
        out += 4;
    }
}

// One destination pixel averaged down the rows of `across` that tap covers.
QRgb averageDown(const std::vector<float> &across, const Tap &tap, int width, int x)
{
    float sum[4] = {};
    for (size_t i = 0; i < tap.weights.size(); ++i) {
        const float *in = &across[(size_t(tap.first + int(i)) * width + x) * 4];
        for (int c = 0; c < 4; ++c)
            sum[c] += tap.weights[i] * in[c];
    }
    const auto channel = [](float v) { return std::clamp(int(v + 0.5f), 0, 255); };
    return qRgba(channel(sum[1]), channel(sum[2]), channel(sum[3]), channel(sum[0]));
}

// The picture resampled to exactly size: each pixel the mean of the source
// area it covers, which keeps the banners' text clear when they shrink. Done
// here rather than by QImage::scaled, which spreads a large picture over
// Qt's pool of threads. Either 32-bit form (opaque or premultiplied) is
// averaged channel by channel.
QImage resampled(const QImage &source, QSize size)
{
    if (source.isNull() || size.isEmpty())
        return {};
    if (source.size() == size)
        return source;
    const std::vector<Tap> columns = taps(source.width(), size.width());
    const std::vector<Tap> rows = taps(source.height(), size.height());
    // Across first, into floats, then down.
    std::vector<float> across(size_t(size.width()) * source.height() * 4);
    for (int y = 0; y < source.height(); ++y)
        averageAcross(
            reinterpret_cast<const QRgb *>(source.constScanLine(y)), columns, &across[size_t(y) * size.width() * 4]);
    QImage result(size, source.format());
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = averageDown(across, rows[y], size.width(), x);
    }
    return result;
}

} // namespace

TImage::TImage(const QString &resource, const QString &tooltip, QWidget *parent)
    : QWidget(parent)
    , m_resource(resource)
{
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    connect(new ClickTracker(this), &ClickTracker::clicked, this, &TImage::clicked);
}

const QPixmap &TImage::picture() const
{
    // The picture at its own size where it covers the box in device pixels,
    // else the one at twice the size; chosen again when the screen changes.
    const QSize box = (QSizeF(size()) * devicePixelRatioF()).toSize();
    const auto covers
        = [&box](QSize picture) { return picture.width() >= box.width() && picture.height() >= box.height(); };
    const bool atTwice = !m_picture.isNull() && m_picture.devicePixelRatio() > 1;
    const QSize single = m_picture.isNull() ? QImageReader(m_resource).size()
        : atTwice                           ? m_picture.size() / 2
                                            : m_picture.size();
    const bool wantTwice = !covers(single);
    if (m_picture.isNull() || wantTwice != atTwice)
        m_picture = wantTwice ? decoded(atTwiceTheSize(m_resource), 2) : decoded(m_resource, 1);
    return m_picture;
}

void TImage::paintEvent(QPaintEvent *)
{
    // Drawn from a copy at the box's size in device pixels, made once from a
    // picture at least as large as the box: a stretched drawing would have
    // Qt's painter spread the rows of the taller banners over its pool of
    // threads at every paint.
    const qreal ratio = devicePixelRatioF();
    const QSize box = (QSizeF(size()) * ratio).toSize();
    const QString key = QStringLiteral("%1 %2x%3").arg(m_resource).arg(box.width()).arg(box.height());
    QPixmap shown;
    if (!QPixmapCache::find(key, &shown)) {
        shown = QPixmap::fromImage(resampled(picture().toImage(), box));
        shown.setDevicePixelRatio(ratio);
        QPixmapCache::insert(key, shown);
        // The source is decoded again only for another box or screen.
        m_picture = QPixmap();
    }
    QPainter painter(this);
    painter.drawPixmap(QPoint(0, 0), shown);
}
