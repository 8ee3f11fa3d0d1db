#include "still_picture.h"

#include "caption.h"
#include "imaging/graphics.h"
#include "visual_effects.h"

#include <QFileInfo>
#include <QPainter>
#include <ctime>

namespace tavoui {

namespace im = pt::imaging;

namespace {

constexpr im::Color kOpaqueBlack = im::Color::fromArgb(255, 0, 0, 0);

im::Bitmap blackBitmap(QSize size) {
    im::Bitmap b(size.width(), size.height());
    if (!b.isNull())
        im::Graphics(b).clear(kOpaqueBlack);
    return b;
}

} // namespace

QImage ToOpaqueImage(const im::Bitmap& bitmap) {
    if (bitmap.isNull() || bitmap.format() != im::PixelFormat::Bgra32)
        return {};
    // Bgra32 is QImage::Format_ARGB32 in memory (straight alpha): drawing it over black weighs each
    // colour by its alpha, as the video source flattens pictures.
    const QImage view(bitmap.bits(), bitmap.width(), bitmap.height(), bitmap.stride(), QImage::Format_ARGB32);
    QImage out(view.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    p.drawImage(0, 0, view);
    return out;
}

const im::Bitmap& CPtStillComposer::base(const QString& file, QSize size) {
    const QDateTime modified = QFileInfo(file).lastModified();
    if (!m_base.isNull() && file == m_file && size == m_size && modified == m_modified)
        return m_base;
    m_file = file;
    m_size = size;
    m_modified = modified;
    m_base = blackBitmap(size);
    m_last = QImage();
    im::Bitmap picture;
    // Large JPEG pictures are decoded reduced, never below the size they are drawn at.
    if (SUCCEEDED(im::Bitmap::loadAtLeast(file.toStdU16String(), size.width(), size.height(), picture)) &&
        !picture.isNull() && !m_base.isNull()) {
        im::Graphics g(m_base);
        g.drawImage(picture, im::RectF{0, 0, double(size.width()), double(size.height())});
    }
    return m_base;
}

QImage CPtStillComposer::Picture(const QString& file, QSize size,
                                 const pt::settings::VisualEffects* effects) {
    if (size.isEmpty())
        return {};
    if (file.isEmpty())
        return ToOpaqueImage(blackBitmap(size));
    const im::Bitmap& source = base(file, size);
    // Repaints and drags of the edit frame come back with the same effects: nothing to redo
    // (the noise effect changes its pattern every second, as in the video source).
    const bool hasEffects = effects && !pt::video::isNeutral(*effects);
    if (!m_last.isNull() && hasEffects == m_lastHadEffects && (!hasEffects || *effects == m_lastEffects) &&
        !(hasEffects && effects->pixels.noise))
        return m_last;
    im::Bitmap working = source.clone();
    if (hasEffects) {
        // The same seed rule as the video source (the current time in seconds) for the noise.
        pt::video::applyVisualEffects(working, *effects, static_cast<uint32_t>(std::time(nullptr)));
        if (working.width() != size.width() || working.height() != size.height()) {
            // A quarter turn swapped the sides: the picture area keeps its shape.
            im::Bitmap fitted = blackBitmap(size);
            im::Graphics(fitted).drawImage(working,
                                           im::RectF{0, 0, double(size.width()), double(size.height())});
            working = std::move(fitted);
        }
    }
    m_last = ToOpaqueImage(working);
    m_lastHadEffects = hasEffects;
    if (hasEffects)
        m_lastEffects = *effects;
    return m_last;
}

QImage CPtStillComposer::Caption(const pt::settings::CaptionStyle& style, QSize size) {
    if (size.isEmpty())
        return {};
    im::Bitmap frame = blackBitmap(size);
    pt::text::drawCaption(frame, style);
    return ToOpaqueImage(frame);
}

void CPtStillComposer::Clear() {
    m_file.clear();
    m_size = {};
    m_base = im::Bitmap();
    m_last = QImage();
}

} // namespace tavoui
