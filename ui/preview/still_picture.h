// The still pictures of the preview window's video window: a clip's picture with its visual effects,
// a transition's first picture and a caption, each composed at the size of the picture area with
// the very code the filters use for frames (the video source's effect chain, the text source's
// caption renderer), so that what the user sees is what the movie shows.
//
// CPtStillComposer keeps the last picture file it decoded, brought to the last size asked for, so
// that a change of effects or a repaint does not decode the file again (a 12-megapixel photo takes
// far longer to decode than its effects take at the preview's size).
//
// Threads: the user-interface thread (the caption renderer needs the application's fonts).
#pragma once

#include "imaging/bitmap.h"
#include "settings/clip_settings.h"

#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

namespace tavoui {

class CPtStillComposer {
public:
    // The picture file drawn over the whole of size, then (when effects is not null) the visual
    // effects applied as the video source applies them to frames; transparent parts lie on black.
    // Opaque QImage::Format_RGB32 of exactly size (a quarter turn is drawn back onto size). A file
    // that cannot be read gives a black picture; an empty size a null image.
    //
    // Under any other fit mode than Stretch the picture keeps its shape: it is brought down once
    // (its shape kept), the effects are applied, and it is laid into size as the video source lays
    // a picture clip's first frame with the whole picture as its crop (frame_compose.h): fitted
    // with bars, filling, or fitted on a blurred fill.
    QImage Picture(const QString& file, QSize size, const pt::settings::VisualEffects* effects,
                   pt::settings::FitMode fit = pt::settings::FitMode::Stretch);
    // Where the whole picture of the last Picture lies in its size (may reach outside under Fill):
    // what the crop frame is measured on. The whole size after a stretched picture.
    QRectF LastPictureRect() const { return m_pictureRect; }
    // The caption drawn as the text source draws a frame of that size, laid over `under` (the
    // picture beneath it, drawn at size) as the movie keys captions over the pictures, or over
    // opaque black when `under` is null. Opaque.
    // With a movie frame size (`movie`, not empty), the caption is laid out and drawn at the
    // movie's size and brought down to size, so its lines break at the very words of the movie.
    static QImage Caption(const pt::settings::CaptionStyle& style, QSize size, const QImage& under = {},
                          QSize movie = {});
    // Forgets the decoded picture.
    void Clear();

private:
    // The file brought to size (Bgra32), decoded again only when file, size or its time changed.
    const pt::imaging::Bitmap& base(const QString& file, QSize size);

    // The file brought down with its shape kept so that it covers size ÷ 0.875 (as the video
    // source brings a picture down), decoded again only when file, size or its time changed.
    const pt::imaging::Bitmap& shapedBase(const QString& file, QSize size);
    QImage fitted(const QString& file, QSize size, const pt::settings::VisualEffects* effects,
                  pt::settings::FitMode fit);

    QString m_file;
    QSize m_size;
    QDateTime m_modified;
    pt::imaging::Bitmap m_base;
    // The last picture made from the base, and the effects it was made with.
    QImage m_last;
    bool m_lastHadEffects = false;
    pt::settings::VisualEffects m_lastEffects;
    pt::settings::FitMode m_lastFit = pt::settings::FitMode::Stretch;
    QRectF m_pictureRect;
    QRectF m_lastPictureRect; // of m_last, when it was fitted
    QString m_shapedFile;
    QSize m_shapedSize;
    QDateTime m_shapedModified;
    pt::imaging::Bitmap m_shaped;
};

// An opaque RGB32 copy of a Bgra32 bitmap laid on black.
QImage ToOpaqueImage(const pt::imaging::Bitmap& bitmap);

} // namespace tavoui
