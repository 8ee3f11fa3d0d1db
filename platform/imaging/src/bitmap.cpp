// Bitmap: owned or wrapped pixels, loading, saving, rotating and flipping, scaling.
#include "component/input_file.h"
#include "component/text.h"
#include "gif_writer.h"
#include "internal.h"

#include <QByteArray>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <cstring>
#include <new>

namespace pt::imaging {

namespace {

std::unique_ptr<Bitmap::Impl> implFromImage(QImage image, bool wrapped) {
    auto impl = std::make_unique<Bitmap::Impl>();
    impl->width = image.width();
    impl->height = image.height();
    impl->stride = int32_t(image.bytesPerLine());
    impl->format = image.format() == QImage::Format_BGR888 ? PixelFormat::Bgr24 : PixelFormat::Bgra32;
    impl->wrapped = wrapped;
    impl->image = std::move(image);
    // The only non-const access: the image is not shared yet, so this never copies.
    impl->bits = impl->image.bits();
    return impl;
}

void setWhy(std::string* why, std::string text) {
    if (why)
        *why = std::move(text);
}

} // namespace

Bitmap BitmapAccess::fromImage(QImage image) {
    Bitmap b;
    if (image.isNull())
        return b;
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_BGR888)
        image =
            image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    if (image.isNull())
        return b;
    b.m_impl = implFromImage(std::move(image), false);
    return b;
}

Bitmap BitmapAccess::wrapped(void* bits, int32_t width, int32_t height, int32_t stride, PixelFormat format) {
    Bitmap b;
    QImage image(static_cast<uchar*>(bits), width, height, stride, qtFormat(format));
    if (image.isNull())
        return b;
    b.m_impl = implFromImage(std::move(image), true);
    return b;
}

Bitmap::Bitmap() noexcept = default;
Bitmap::~Bitmap() = default;
Bitmap::Bitmap(Bitmap&&) noexcept = default;
Bitmap& Bitmap::operator=(Bitmap&&) noexcept = default;

Bitmap::Bitmap(int32_t width, int32_t height, PixelFormat format) {
    if (width <= 0 || height <= 0)
        return;
    QImage image(width, height, qtFormat(format));
    if (image.isNull()) // Qt refuses sizes it cannot allocate
        return;
    std::memset(image.bits(), 0, size_t(image.sizeInBytes()));
    m_impl = implFromImage(std::move(image), false);
}

Bitmap Bitmap::wrap(void* bits, int32_t width, int32_t height, int32_t stride, PixelFormat format) {
    if (!bits || width <= 0 || height <= 0 || int64_t(stride) < int64_t(width) * bytesPerPixel(format))
        return Bitmap();
    return BitmapAccess::wrapped(bits, width, height, stride, format);
}

bool Bitmap::isNull() const {
    return !m_impl;
}
int32_t Bitmap::width() const {
    return m_impl ? m_impl->width : 0;
}
int32_t Bitmap::height() const {
    return m_impl ? m_impl->height : 0;
}
int32_t Bitmap::stride() const {
    return m_impl ? m_impl->stride : 0;
}
PixelFormat Bitmap::format() const {
    return m_impl ? m_impl->format : PixelFormat::Bgra32;
}
bool Bitmap::isWrapped() const {
    return m_impl && m_impl->wrapped;
}
uint8_t* Bitmap::bits() {
    return m_impl ? m_impl->bits : nullptr;
}
const uint8_t* Bitmap::bits() const {
    return m_impl ? m_impl->bits : nullptr;
}

ImageView Bitmap::view() {
    if (!m_impl || m_impl->format != PixelFormat::Bgra32)
        return {};
    return ImageView{m_impl->bits, m_impl->width, m_impl->height, m_impl->stride};
}

HRESULT Bitmap::load(std::u16string_view path, Bitmap& out, std::string* why) {
    return loadAtLeast(path, 0, 0, out, why);
}

HRESULT Bitmap::loadAtLeast(std::u16string_view path, int32_t minWidth, int32_t minHeight, Bitmap& out,
                            std::string* why) {
    out = Bitmap();
    if (path.empty()) {
        setWhy(why, "cannot load a picture: no file name given");
        return E_INVALIDARG;
    }
    // Through a descriptor that was opened without blocking and names a regular file.
    const std::string name = pt::toUtf8(std::u16string(path));
    std::string refused;
    int fd = pt::openInputFile(name.c_str(), &refused);
    // A huge file or a JPEG header of garbage would keep the decoder busy for minutes.
    if (fd >= 0 && !pt::checkPictureFile(fd, &refused)) {
        ::close(fd);
        fd = -1;
    }
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        setWhy(why, "cannot load the picture " + name + ": " + refused);
        return E_FAIL;
    }
    QImageReader reader(&file);
    reader.setAutoTransform(true); // EXIF orientation
    // A header may claim any size: refuse what no picture of ours may be before decoding it.
    if (const QSize claimed = reader.size();
        claimed.isValid() && pt::pictureTooLarge(claimed.width(), claimed.height())) {
        setWhy(why, "cannot load the picture " + name + ": " +
                        pt::pictureTooLargeText(claimed.width(), claimed.height()));
        return E_FAIL;
    }
    if (minWidth > 0 && minHeight > 0 && reader.format() == "jpeg") {
        // JPEG pictures decode directly at 1/2, 1/4 or 1/8 of their size, several times faster
        // than whole. The reader's size is the stored one, before the orientation is applied,
        // and so is the size it is asked to scale to.
        const QSize stored = reader.size();
        const bool turned = (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
        const int64_t uprightW = turned ? stored.height() : stored.width();
        const int64_t uprightH = turned ? stored.width() : stored.height();
        int32_t reduction = 1;
        for (const int32_t d : {8, 4, 2})
            if (uprightW / d >= minWidth && uprightH / d >= minHeight) {
                reduction = d;
                break;
            }
        if (reduction > 1)
            reader.setScaledSize(QSize((stored.width() + reduction - 1) / reduction,
                                       (stored.height() + reduction - 1) / reduction));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        setWhy(why, "cannot load the picture " + name + ": " + reader.errorString().toStdString());
        return E_FAIL;
    }
    // No colour management: the stored values are used as they are, and no later drawing may
    // convert them by the embedded profile.
    image.setColorSpace(QColorSpace());
    // Converted in place where Qt can (32-bit pictures without alpha only need their format
    // changed), so a large picture is not copied again.
    image = std::move(image).convertToFormat(QImage::Format_ARGB32);
    out = BitmapAccess::fromImage(std::move(image));
    if (out.isNull()) {
        setWhy(why, "not enough memory for the picture " + pt::toUtf8(std::u16string(path)));
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT Bitmap::load(std::string_view utf8Path, Bitmap& out, std::string* why) {
    return load(std::u16string_view(pt::toUtf16(std::string(utf8Path))), out, why);
}

namespace {
// Qt reads GIF but has no writer for it; ours stands in.
constexpr std::string_view kGif = "image/gif";
} // namespace

std::vector<std::string> Bitmap::encoderMimeTypes() {
    std::vector<std::string> types;
    for (const QByteArray& t : QImageWriter::supportedMimeTypes())
        types.emplace_back(t.constData(), size_t(t.size()));
    if (std::find(types.begin(), types.end(), kGif) == types.end())
        types.emplace_back(kGif);
    return types;
}

HRESULT Bitmap::save(std::u16string_view path, std::string_view mimeType, std::string* why) const {
    const std::string name = pt::toUtf8(std::u16string(path));
    if (!m_impl) {
        setWhy(why, "cannot save " + name + ": the picture is empty");
        return E_FAIL;
    }
    if (path.empty()) {
        setWhy(why, "cannot save a picture: no file name given");
        return E_INVALIDARG;
    }
    const QByteArray mime(mimeType.data(), qsizetype(mimeType.size()));
    QByteArray format;
    if (QImageWriter::supportedMimeTypes().contains(mime)) {
        const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(mime);
        if (!formats.isEmpty())
            format = formats.first();
    }
    if (format.isEmpty() && mimeType == kGif) {
        QString error;
        if (!writeGif(m_impl->image, toQString(path), &error)) {
            setWhy(why, "cannot save " + name + ": " + error.toStdString());
            return E_FAIL;
        }
        return S_OK;
    }
    if (format.isEmpty()) {
        setWhy(why, "cannot save " + name + ": no encoder for \"" + std::string(mimeType) + "\"");
        return E_FAIL;
    }
    QImageWriter writer(toQString(path), format);
    if (!writer.write(m_impl->image)) {
        setWhy(why, "cannot save " + name + ": " + writer.errorString().toStdString());
        return E_FAIL;
    }
    return S_OK;
}

HRESULT Bitmap::save(std::string_view utf8Path, std::string_view mimeType, std::string* why) const {
    return save(std::u16string_view(pt::toUtf16(std::string(utf8Path))), mimeType, why);
}

Bitmap Bitmap::clone() const {
    if (!m_impl)
        return Bitmap();
    Bitmap copy(m_impl->width, m_impl->height, m_impl->format);
    if (copy.isNull())
        return copy;
    const size_t rowBytes = size_t(m_impl->width) * size_t(bytesPerPixel(m_impl->format));
    for (int32_t y = 0; y < m_impl->height; ++y)
        std::memcpy(copy.bits() + size_t(y) * size_t(copy.stride()),
                    m_impl->bits + size_t(y) * size_t(m_impl->stride), rowBytes);
    return copy;
}

Bitmap Bitmap::scaled(int32_t width, int32_t height) const {
    if (!m_impl || width <= 0 || height <= 0)
        return Bitmap();
    Bitmap out(width, height, PixelFormat::Bgra32);
    if (out.isNull())
        return out;
    drawScaled(*m_impl, RectF{0, 0, double(m_impl->width), double(m_impl->height)}, *out.m_impl,
               RectF{0, 0, double(width), double(height)}, CompositingMode::SourceCopy);
    return out;
}

Bitmap Bitmap::shrunk(int32_t width, int32_t height) const {
    if (!m_impl || width <= 0 || height <= 0)
        return Bitmap();
    if (width >= m_impl->width && height >= m_impl->height)
        return scaled(width, height);
    // Qt's smooth scaling averages every source pixel a destination pixel covers.
    return BitmapAccess::fromImage(
        m_impl->image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

Bitmap Bitmap::converted(PixelFormat format) const {
    if (!m_impl)
        return Bitmap();
    if (format == m_impl->format)
        return clone();
    return BitmapAccess::fromImage(m_impl->image.convertToFormat(qtFormat(format)));
}

HRESULT Bitmap::rotateFlip(RotateFlip type) {
    const int t = int(type);
    if (t < 0 || t > 7)
        return E_INVALIDARG;
    if (!m_impl)
        return E_FAIL;
    if (t == 0)
        return S_OK;
    Impl& im = *m_impl;
    const int bpp = bytesPerPixel(im.format);
    const int32_t w = im.width, h = im.height;
    const bool wrapped = im.wrapped;
    const QImage::Format qformat = im.image.format();
    const size_t rowBytes = size_t(w) * size_t(bpp);

    if (t == 6) { // vertical flip: swap rows in place
        std::vector<uint8_t> row(rowBytes);
        for (int32_t y = 0; y < h / 2; ++y) {
            uint8_t* a = im.bits + size_t(y) * size_t(im.stride);
            uint8_t* b = im.bits + size_t(h - 1 - y) * size_t(im.stride);
            std::memcpy(row.data(), a, rowBytes);
            std::memcpy(a, b, rowBytes);
            std::memcpy(b, row.data(), rowBytes);
        }
        return S_OK;
    }

    std::vector<uint8_t> src;
    try {
        src.resize(rowBytes * size_t(h));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(src.data() + size_t(y) * rowBytes, im.bits + size_t(y) * size_t(im.stride), rowBytes);

    const int rot = t & 3;
    const bool flipX = (t & 4) != 0;
    const bool swaps = rot == 1 || rot == 3;
    const int32_t nw = swaps ? h : w, nh = swaps ? w : h;
    int32_t nstride = im.stride;
    if (swaps) {
        nstride = nw * bpp;
        if (!wrapped) {
            // An owned image gets a fresh buffer of the new shape (`im` is gone after this).
            QImage image(nw, nh, qformat);
            if (image.isNull())
                return E_OUTOFMEMORY;
            auto fresh = implFromImage(std::move(image), false);
            m_impl = std::move(fresh);
            nstride = m_impl->stride;
        }
    }
    Impl& dst = *m_impl;
    // For each destination pixel, the source pixel: undo the flip, then the clockwise rotation.
    parallelFor(nh, int64_t(nw) * bpp, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t* out = dst.bits + size_t(y) * size_t(nstride);
            for (int32_t x = 0; x < nw; ++x) {
                const int32_t xr = flipX ? nw - 1 - x : x;
                int32_t sx, sy;
                switch (rot) {
                case 0:
                    sx = xr, sy = y;
                    break;
                case 1:
                    sx = y, sy = h - 1 - xr;
                    break;
                case 2:
                    sx = w - 1 - xr, sy = h - 1 - y;
                    break;
                default:
                    sx = w - 1 - y, sy = xr;
                    break;
                }
                std::memcpy(out + size_t(x) * size_t(bpp),
                            src.data() + size_t(sy) * rowBytes + size_t(sx) * size_t(bpp), size_t(bpp));
            }
        }
    });
    if (swaps && wrapped) {
        // Same buffer, new shape: rebuild the Qt image over it.
        QImage image(dst.bits, nw, nh, nstride, qformat);
        dst.image = std::move(image);
        dst.width = nw;
        dst.height = nh;
        dst.stride = nstride;
    }
    return S_OK;
}

} // namespace pt::imaging
