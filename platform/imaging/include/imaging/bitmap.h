// Bitmaps: a picture in memory, either owned or laid over a caller's buffer, with loading,
// rotating and flipping, scaling and saving by MIME type.
//
// Threads: a Bitmap is a plain object; one thread at a time may use it. Different bitmaps may be
// used on different threads at once. Loading, saving and pixel work need no QGuiApplication.
#pragma once

#include "component/export.h"
#include "component/hresult.h"
#include "imaging/types.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pt::imaging {

class PT_EXPORT Bitmap {
public:
    // A null bitmap (0 × 0, no pixels).
    Bitmap() noexcept;
    // An owned bitmap of the given size, every byte zero (transparent black for Bgra32). A size
    // that is not positive, or memory that cannot be had, gives a null bitmap.
    Bitmap(int32_t width, int32_t height, PixelFormat format = PixelFormat::Bgra32);
    ~Bitmap();
    Bitmap(Bitmap&&) noexcept;
    Bitmap& operator=(Bitmap&&) noexcept;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // A bitmap over the caller's pixels: nothing is copied and the caller keeps ownership; the
    // buffer must hold stride × height bytes and outlive the bitmap and every Graphics on it.
    // Bad arguments (null bits, a size that is not positive, a stride below width × bytes per
    // pixel) give a null bitmap.
    static Bitmap wrap(void* bits, int32_t width, int32_t height, int32_t stride, PixelFormat format);

    // Loads a picture file (any format the installed Qt image plug-ins read) as a Bgra32 bitmap.
    // An embedded colour profile is ignored (the stored values are taken as they are); the EXIF
    // orientation is applied, so the bitmap is upright. On failure `out` becomes null, the result
    // is E_INVALIDARG for an empty path and E_FAIL otherwise, and `why` (if given) gets a one-line
    // reason naming the file.
    static HRESULT load(std::u16string_view path, Bitmap& out, std::string* why = nullptr);
    static HRESULT load(std::string_view utf8Path, Bitmap& out, std::string* why = nullptr);
    // As load(), but for a caller that will draw the picture no larger than it needs: a JPEG
    // picture is decoded directly at the largest reduction by 2, 4 or 8 that keeps it at least
    // minWidth × minHeight once upright (several times faster than decoding it whole, and a
    // fraction of the memory). Other formats, pictures not that much larger, and a minimum that is
    // not positive load whole. The result may be larger than the minimum in either direction.
    static HRESULT loadAtLeast(std::u16string_view path, int32_t minWidth, int32_t minHeight, Bitmap& out,
                               std::string* why = nullptr);

    // MIME types that save() can write, e.g. "image/png", "image/jpeg", "image/bmp".
    static std::vector<std::string> encoderMimeTypes();

    // Writes the bitmap to a file with the encoder of the MIME type (matched exactly, case-
    // sensitive) at the encoder's default quality. E_FAIL when the bitmap is null, the MIME type
    // has no encoder or the file cannot be written; `why` gets the reason.
    HRESULT save(std::u16string_view path, std::string_view mimeType, std::string* why = nullptr) const;
    HRESULT save(std::string_view utf8Path, std::string_view mimeType, std::string* why = nullptr) const;

    bool isNull() const;
    int32_t width() const;
    int32_t height() const;
    int32_t stride() const;
    PixelFormat format() const;
    // True when the pixels belong to a caller's buffer (see wrap()).
    bool isWrapped() const;
    uint8_t* bits();
    const uint8_t* bits() const;
    // The pixels as an effect view; an empty view unless the format is Bgra32.
    ImageView view();

    // A deep, owned copy with a packed stride.
    Bitmap clone() const;
    // An owned Bgra32 copy of exactly width × height, drawn with bilinear filtering (the aspect
    // ratio is not kept). A null bitmap when this one is null or the size is not positive.
    Bitmap scaled(int32_t width, int32_t height) const;
    // As scaled(), but a size smaller than this bitmap in either direction is reached by averaging
    // every source pixel each destination pixel covers, so that fine detail does not alias: the
    // filter to bring a large picture down once. Slower than scaled().
    Bitmap shrunk(int32_t width, int32_t height) const;
    // An owned copy in another pixel format (Bgr24 drops alpha; Bgra32 from Bgr24 is opaque).
    Bitmap converted(PixelFormat format) const;

    // Rotates and/or flips the pixels in place (types 0 to 7, see RotateFlip). Types 1, 3, 5 and
    // 7 swap width and height; the rows are then packed (stride = new width × bytes per pixel),
    // which always fits a wrapped buffer, since stride × height only shrinks. E_INVALIDARG for a
    // type outside 0 to 7, E_FAIL for a null bitmap, E_OUTOFMEMORY when no scratch copy can be
    // had. Must not be called while a Graphics is open on the bitmap.
    HRESULT rotateFlip(RotateFlip type);

    struct Impl;
    Impl* impl() const { return m_impl.get(); }

private:
    friend struct BitmapAccess;
    std::unique_ptr<Impl> m_impl;
};

} // namespace pt::imaging
