// TavoMedia: the media and picture inspection objects and the library's exports.
#include "media/tavo_media.h"

#include "codec/ff_engine_wrapper.h"
#include "codec/ff_time.h"
#include "component/input_file.h"
#include "component/text.h"
#include "imaging/bitmap.h"
#include "media/bmp_writer.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

// storePath and narrowPath both cut to one unit less than this size, so the stored path and the
// UTF-8 form sent to the engine always have room for their terminator.
constexpr size_t kPathUnits = 1024; // path buffers: 1023 characters and the terminator

// Library state: the engine binding and the objects this library made.
CFFEngineWrapper g_engine;
// InitTavoMediaLib sets this and UninitTavoMediaLib clears it. The CTavoMediaDet constructor is
// the only place that reads it, so a media object made before the library is started keeps a null
// engine for its whole life.
bool g_initialised = false;
// Guards both registries. It is held only around the insert, find and erase, never while an object
// is closed or deleted.
std::mutex g_objectsLock;
// Keyed by the interface pointer handed to the caller. closeObject looks up exactly that value, so
// a pointer of the other kind, or one already closed, is refused.
std::unordered_set<const void*> g_mediaDets;
std::unordered_set<const void*> g_imageDets;

// Copies up to 1023 units, stops at the first zero, and always writes a terminator. For example, a
// 2000-unit path keeps its first 1023 units. Callers check path for null and empty before calling.
void storePath(char16_t (&buffer)[kPathUnits], const char16_t* path) {
    size_t n = 0;
    while (n < kPathUnits - 1 && path[n])
        ++n;
    std::copy(path, path + n, buffer);
    buffer[n] = 0;
}

// The UTF-8 form handed to the engine and to files, at most 1023 bytes (cut at a character).
std::string narrowPath(const char16_t* path) {
    std::string s = pt::toUtf8(path);
    // Past 1023 bytes, the cut starts at index 1023 and moves back over continuation bytes
    // (10xxxxxx). If a three-byte character starts at index 1022, n stops at 1022, and the whole
    // character is dropped rather than split.
    if (s.size() > kPathUnits - 1) {
        size_t n = kPathUnits - 1;
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
            --n;
        s.resize(n);
    }
    return s;
}

// Zeroed, with its size field set and streamIndex -1 for "none". Close uses this, so
// GetSelectedStream reports -1 afterwards.
FFStreamInfo resetStreamInfo() {
    FFStreamInfo r{};
    r.size = sizeof(FFStreamInfo);
    r.streamIndex = -1;
    return r;
}

// With streamIndex -1, prepare returns E_FAIL until SelectStream has stored an index.
FFDecodeParams resetDecodeParams() {
    FFDecodeParams r{};
    r.size = sizeof(FFDecodeParams);
    r.streamIndex = -1;
    return r;
}

// The order of use is Open, GetStreamInfo, SelectStream, then GetFrame or SaveFrame. The first
// GetFrame or SaveFrame starts a decode run, which fixes width, height and pixel size until Close
// or the next Open ends it.
class CTavoMediaDet final : public ITavoMediaDet {
public:
    // An engine is made only if the library is started at construction time. A failed create also
    // leaves it null, and with no engine every method returns E_FAIL, -1 or S_FALSE.
    CTavoMediaDet() {
        m_path[0] = 0;
        if (g_initialised && g_engine.CreateDecodeEngine(&m_engine) != 0)
            m_engine = nullptr;
    }

    // The run is stopped before the engine closes the file. Resetting both structures clears the
    // selection and forgets the run's size.
    HRESULT Close() override {
        if (!m_engine)
            return S_FALSE;
        stopRun();
        m_engine->Close();
        m_path[0] = 0;
        m_selected = resetStreamInfo();
        m_request = resetDecodeParams();
        return S_OK;
    }

    const char16_t* GetFileName() override { return m_path; }

    HRESULT Open(const char16_t* path) override {
        if (!path || !*path)
            return E_INVALIDARG;
        if (!m_engine)
            return E_FAIL;
        // The path is stored before the engine tries to open it, so GetFileName returns it even
        // after a failed Open.
        storePath(m_path, path);
        // The engine closes an earlier file (and its decode run) when it opens the next one.
        m_decoding = false;
        // The engine gets the narrowed form of the stored copy, not the caller's string. It is
        // therefore limited to 1023 UTF-16 units and 1023 bytes.
        return m_engine->Open(narrowPath(m_path).c_str()) == 0 ? S_OK : E_FAIL;
    }

    int32_t GetStreamCount() override { return m_engine ? m_engine->GetStreamCount() : -1; }

    // info->kind is both input and output. With index < 0, a kind of video or audio asks the
    // engine for a stream of that kind. With index >= 0, any other kind (such as 0) takes the kind
    // from the stream. Fields of the other kind are left untouched.
    HRESULT GetStreamInfo(int32_t index, TavoStreamInfo* info) override {
        if (!m_engine)
            return E_FAIL;
        if (!info)
            return E_POINTER;
        const bool knownKind = info->kind == kFFMediaVideo || info->kind == kFFMediaAudio;
        if (index < 0 && !knownKind)
            return E_INVALIDARG;
        if (index >= m_engine->GetStreamCount())
            return E_INVALIDARG;
        FFStreamInfo s = resetStreamInfo();
        s.streamIndex = index;
        // mediaType 0 lets the engine choose the stream by index alone.
        s.mediaType = knownKind ? info->kind : 0;
        if (m_engine->GetStreamInfo(&s) != 0)
            return E_FAIL;
        info->streamIndex = s.streamIndex;
        if (s.mediaType == kFFMediaVideo || s.mediaType == kFFMediaAudio)
            info->kind = s.mediaType;
        // The engine reports the duration in the stream's time base. Callers receive it in the
        // 100-ns units that GetFrame and SaveFrame take as time.
        info->duration = ff::DurationTo100ns(s.duration, s.timeBaseNum, s.timeBaseDen);
        if (s.mediaType == kFFMediaVideo) {
            // A zero denominator gives 0.0 instead of a division by zero. For example, 25/1 gives
            // 25.0.
            info->frameRate = s.frameRateDen == 0 ? 0.0 : double(s.frameRateNum) / double(s.frameRateDen);
            info->width = static_cast<uint32_t>(s.width);
            info->height = static_cast<uint32_t>(s.height);
        } else if (s.mediaType == kFFMediaAudio) {
            info->audioValue = static_cast<uint32_t>(s.audioValue);
            info->sampleRate = static_cast<uint32_t>(s.sampleRate);
            info->bitsPerSample = static_cast<uint32_t>(s.bitsPerSample);
        }
        return S_OK;
    }

    // Returns -1 until SelectStream has run, and again after Close.
    int32_t GetSelectedStream() override { return m_request.streamIndex; }

    HRESULT SelectStream(uint32_t index) override {
        if (!m_engine)
            return E_FAIL;
        const int32_t count = m_engine->GetStreamCount();
        if (count <= 0 || index >= static_cast<uint32_t>(count))
            return E_INVALIDARG;
        m_request.streamIndex = static_cast<int32_t>(index);
        m_selected.streamIndex = static_cast<int32_t>(index);
        // The engine is asked for the stream as video, which is why selecting an audio stream ends
        // in E_FAIL.
        m_selected.mediaType = kFFMediaVideo;
        return m_engine->GetStreamInfo(&m_selected) == 0 ? S_OK : E_FAIL;
    }

    // This is a two-call pattern. With a null buffer it returns the needed size, for example 320 ×
    // 240 × 3 = 230,400. Otherwise *size must be at least that. prepare runs in both cases, so
    // even a size query starts the decode run and fixes its dimensions.
    HRESULT GetFrame(int64_t time, int32_t* size, uint8_t* buffer, int32_t width, int32_t height,
                     int32_t bpp32) override {
        if (!size)
            return E_POINTER;
        if (HRESULT hr = prepare(time, width, height, bpp32); hr != S_OK)
            return hr;
        // Taken from m_request, which during a run holds the run's width, height and pixel size
        // rather than this call's arguments.
        const int64_t frameSize = frameBytes();
        if (!buffer) {
            *size = static_cast<int32_t>(frameSize);
            return S_OK;
        }
        if (*size < frameSize)
            return E_FAIL;
        const uint8_t* frame = readFrameAt(time);
        if (!frame)
            return E_FAIL;
        // Bottom-up rows for the caller's bitmap.
        const size_t row = static_cast<size_t>(m_request.width) * (m_request.bpp32 ? 4 : 3);
        for (int32_t i = 0; i < m_request.height; ++i)
            std::memcpy(buffer + row * i, frame + row * (m_request.height - 1 - i), row);
        return S_OK;
    }

    // Uses the same checks and frame lookup as GetFrame. The top-down engine rows go straight to
    // WriteBmp, with no caller buffer.
    HRESULT SaveFrame(int64_t time, int32_t width, int32_t height, int32_t bpp32, const char16_t* path) override {
        if (!path || !*path)
            return E_INVALIDARG;
        if (HRESULT hr = prepare(time, width, height, bpp32); hr != S_OK)
            return hr;
        const uint8_t* frame = readFrameAt(time);
        if (!frame)
            return E_FAIL;
        return tavo::WriteBmp(narrowPath(path), frame, m_request.width, m_request.height, m_request.bpp32 != 0)
                   ? S_OK
                   : E_FAIL;
    }

    // The run is stopped and the file closed before the engine itself is destroyed.
    ~CTavoMediaDet() {
        if (m_engine) {
            stopRun();
            m_engine->Close();
            m_engine->Destroy();
        }
    }

private:
    // The upper bound prepare uses. A time equal to it is allowed and gives the last frame.
    int64_t durationOfSelected() const {
        return ff::DurationTo100ns(m_selected.duration, m_selected.timeBaseNum, m_selected.timeBaseDen);
    }

    // Computed in 64 bits, then compared with the caller's 32-bit size.
    int64_t frameBytes() const { return int64_t(m_request.width) * m_request.height * (m_request.bpp32 ? 4 : 3); }

    // StopDecode is called only while a run is active.
    void stopRun() {
        if (m_decoding) {
            m_engine->StopDecode();
            m_decoding = false;
        }
    }

    // The checks shared by GetFrame and SaveFrame, and the start of the decode run.
    HRESULT prepare(int64_t time, int32_t width, int32_t height, int32_t bpp32) {
        // Checks in order: no selection gives E_FAIL, and a time past the duration gives
        // E_INVALIDARG. A running decode only needs a matching width and height; bpp32 is ignored
        // then. Otherwise m_request is filled and a run starts at the requested time.
        if (m_request.streamIndex < 0 || !m_engine)
            return E_FAIL;
        if (time > durationOfSelected())
            return E_INVALIDARG;
        if (m_decoding)
            return width == m_request.width && height == m_request.height ? S_OK : E_INVALIDARG;
        m_request.mediaType = kFFMediaVideo;
        m_request.bpp32 = bpp32;
        m_request.width = width;
        m_request.height = height;
        // Negative times start at 0, and the engine takes the start in microseconds.
        m_request.startTime = ff::ToMicroseconds(std::max<int64_t>(time, 0));
        m_request.endTime = 0;
        if (m_engine->StartDecode(&m_request) != 0)
            return E_FAIL;
        // This flag is set only after StartDecode succeeds, so a failed start is tried again on
        // the next call.
        m_decoding = true;
        return S_OK;
    }

    // The frame shown at time (top-down rows inside the engine), or null. A time at the very end
    // of the stream gives the last frame.
    const uint8_t* readFrameAt(int64_t time) {
        // The step-back size is the selected stream's frame length, but never less than 10,000
        // units.
        const int64_t frameLength = std::max<int64_t>(ff::FrameDuration100ns(m_selected.frameRateDen,
                                                                             m_selected.frameRateNum), 10'000);
        int64_t step = frameLength;
        int64_t t = std::max<int64_t>(time, 0);
        // The loop makes at most six reads. After each empty read at a non-zero time it steps back
        // by a step that grows fourfold. With step L, it tries t, t-L, t-5L, t-21L, t-85L and
        // t-341L, each clamped at 0.
        for (int attempt = 0; attempt < 6; ++attempt) {
            if (m_engine->Seek(ff::ToMicroseconds(t)) < 0)
                return nullptr;
            void* data = nullptr;
            const int n = m_engine->ReadFrame(&data, nullptr, nullptr);
            if (n < 0)
                return nullptr;
            // A frame is accepted only when the data is non-null and holds at least one frame of
            // the run's size. The engine's own buffer is returned as is.
            if (n > 0 && data && n >= frameBytes())
                return static_cast<const uint8_t*>(data);
            // A short positive read gives up. So does an empty read at time 0. Only an empty read
            // later in the stream causes a step back.
            if (n > 0 || t == 0)
                return nullptr;
            // Past the last frame (durations often run a little beyond it): step back.
            t = std::max<int64_t>(t - step, 0);
            step *= 4;
        }
        return nullptr;
    }

    // Created in the constructor and destroyed only in the destructor.
    IFFDecodeEngine* m_engine = nullptr;
    // True from a successful StartDecode until stopRun, Open or Close.
    bool m_decoding = false;
    char16_t m_path[kPathUnits];
    // Holds the selected video stream's frame rate and duration, which prepare and readFrameAt
    // use.
    FFStreamInfo m_selected = resetStreamInfo();
    FFDecodeParams m_request = resetDecodeParams();
};

// Qt image writers by the MIME types of SaveThumbnail's format codes.
const char* mimeOf(uint32_t format) {
    switch (format) {
    case TavoImageBmp: return "image/bmp";
    case TavoImageJpeg: return "image/jpeg";
    case TavoImageGif: return "image/gif";
    case TavoImageTiff: return "image/tiff";
    case TavoImagePng: return "image/png";
    default: return nullptr;
    }
}

// Pictures up to this many bytes decoded (a 50-megapixel photo needs about 200 MB).
constexpr int kPictureLimitMB = 1024;
// Each requested thumbnail side must lie between 1 and this value.
constexpr int kMaxThumbnailSide = 16384;

// A picture file opened for Qt's reader without blocking (regular files only).
class PictureFile {
public:
    // Opens the file through openInputFile and checkPictureFile. On each failure before QFile
    // takes the descriptor, it is closed here.
    bool open(const char16_t* path) {
        const int fd = pt::openInputFile(narrowPath(path).c_str());
        if (fd < 0)
            return false;
        // A huge file or a JPEG header of garbage would keep the decoder busy for minutes.
        if (!pt::checkPictureFile(fd)) {
            ::close(fd);
            return false;
        }
        // With AutoCloseHandle the QFile owns the descriptor once this succeeds. If it fails, the
        // descriptor is still this code's to close.
        if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return false;
        }
        m_reader.setDevice(&m_file);
        // Auto-transform makes read() return the picture upright. The allocation limit is in
        // megabytes.
        m_reader.setAutoTransform(true);
        m_reader.setAllocationLimit(kPictureLimitMB);
        return true;
    }
    QImageReader& reader() { return m_reader; }

private:
    // Declared before m_reader, so the reader, which points at this file, is destroyed first.
    QFile m_file;
    QImageReader m_reader;
};

// Open reads only the header when it can, and SaveThumbnail reopens the file to decode pixels.
// m_picture keeps the decoded picture only when the header gave no size.
class CTavoImageDet final : public ITavoImageDet {
public:
    CTavoImageDet() { m_path[0] = 0; }

    HRESULT Close() override {
        if (!m_open)
            return S_FALSE;
        m_open = false;
        m_picture = QImage();
        m_size = QSize();
        m_path[0] = 0;
        return S_OK;
    }

    const char16_t* GetFileName() override { return m_path; }

    HRESULT Open(const char16_t* path) override {
        if (!path || !*path)
            return E_INVALIDARG;
        // A second Open without Close fails.
        if (m_open)
            return E_FAIL;
        storePath(m_path, path);
        // The header tells the upright size; the pixels are decoded when a thumbnail is asked for.
        PictureFile picture;
        if (!picture.open(m_path))
            return E_FAIL;
        QImageReader& reader = picture.reader();
        QSize size = reader.size();
        // Header sizes are checked before any pixels are decoded.
        if (size.isValid() && pt::pictureTooLarge(size.width(), size.height()))
            return E_FAIL;
        // The header size is in stored orientation, so a 90° turn swaps it. For example, an 80×40
        // JPEG marked "turn 90°" reports 40×80. Without a usable header, the whole picture is
        // decoded already upright and kept.
        if (reader.canRead() && size.isValid()) {
            if (reader.transformation() & QImageIOHandler::TransformationRotate90)
                size.transpose();
        } else {
            QImage image = reader.read();
            if (image.isNull() || pt::pictureTooLarge(image.width(), image.height()))
                return E_FAIL;
            size = image.size();
            m_picture = std::move(image);
        }
        // An empty size fails Open, and the object stays closed.
        if (size.isEmpty())
            return E_FAIL;
        m_size = size;
        m_open = true;
        return S_OK;
    }

    HRESULT GetImageInfo(TavoImageInfo* info) override {
        if (!info)
            return E_POINTER;
        if (!m_open)
            return E_FAIL;
        info->width = static_cast<uint32_t>(m_size.width());
        info->height = static_cast<uint32_t>(m_size.height());
        return S_OK;
    }

    // Checks in order: a null path gives E_POINTER, and a closed object gives E_FAIL. An unknown
    // format or a side outside 1–16384 also gives E_FAIL. GIF passes even with no Qt writer.
    HRESULT SaveThumbnail(const char16_t* path, uint32_t format, int32_t width, int32_t height) override {
        if (!path)
            return E_POINTER;
        if (!m_open)
            return E_FAIL;
        const char* mime = mimeOf(format);
        if (!mime || width <= 0 || height <= 0 || width > kMaxThumbnailSide || height > kMaxThumbnailSide)
            return E_FAIL;
        const QList<QByteArray> writers = QImageWriter::imageFormatsForMimeType(QByteArray(mime));
        const bool gif = format == TavoImageGif;
        if (writers.isEmpty() && !gif)
            return E_FAIL;
        QImage thumb = thumbnail(QSize(width, height));
        if (thumb.isNull())
            return E_FAIL;
        // Because of the check above, only GIF can reach this point with no Qt writer.
        if (writers.isEmpty()) {
            // Qt reads GIF but writes none: the imaging library's writer does.
            thumb = std::move(thumb).convertToFormat(QImage::Format_ARGB32);
            const pt::imaging::Bitmap bitmap = pt::imaging::Bitmap::wrap(
                thumb.bits(), thumb.width(), thumb.height(), int32_t(thumb.bytesPerLine()), pt::imaging::PixelFormat::Bgra32);
            return bitmap.save(std::u16string_view(path), mime);
        }
        // Uses the first Qt format name registered for the MIME type.
        QImageWriter writer(QString::fromUtf16(path), writers.first());
        return writer.write(thumb) ? S_OK : E_FAIL;
    }

    ~CTavoImageDet() = default;

private:
    // A kept picture is only scaled. Otherwise the file is reopened and decoded near the wanted
    // size, and the result is stretched to exactly that size, ignoring the aspect ratio.
    QImage thumbnail(QSize size) {
        if (!m_picture.isNull())
            return m_picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        PictureFile picture;
        if (!picture.open(m_path))
            return QImage();
        QImageReader& reader = picture.reader();
        // Let the reader decode at a reduced scale where it can (JPEG); the size is asked for in
        // the file's own orientation, before the picture is turned upright.
        QSize stored = size;
        // For example, a 20×40 request on a "turn 90°" photo asks the reader for 40×20 in stored
        // orientation, which comes out 20×40 after turning.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            stored.transpose();
        reader.setScaledSize(stored);
        QImage image = reader.read();
        if (image.isNull())
            return image;
        // Used when the reader could not decode at the asked size.
        if (image.size() != size)
            image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return image;
    }

    char16_t m_path[kPathUnits];
    bool m_open = false;
    // The upright size, set only by a successful Open.
    QSize m_size;
    QImage m_picture; // only for pictures whose size is not in their header
};

// The object is registered under its Interface pointer, the same value closeObject will be handed.
template <class Object, class Interface>
HRESULT createObject(Interface** out, std::unordered_set<const void*>& registry) {
    if (!out)
        return E_POINTER;
    Object* obj = new (std::nothrow) Object();
    if (!obj)
        return E_OUTOFMEMORY;
    {
        std::lock_guard lock(g_objectsLock);
        registry.insert(static_cast<Interface*>(obj));
    }
    *out = obj;
    return S_OK;
}

template <class Object, class Interface>
HRESULT closeObject(Interface** det, std::unordered_set<const void*>& registry) {
    // A null out-pointer or a null object gives E_POINTER. An unregistered pointer gives E_FAIL
    // and leaves *det unchanged.
    if (!det || !*det)
        return E_POINTER;
    {
        std::lock_guard lock(g_objectsLock);
        auto it = registry.find(*det);
        if (it == registry.end())
            return E_FAIL;
        registry.erase(it);
    }
    // The cast back to Object is sound only because the registry showed the pointer was made as
    // this kind.
    Object* obj = static_cast<Object*>(*det);
    // Close and delete happen after the lock is released.
    obj->Close();
    delete obj;
    *det = nullptr;
    return S_OK;
}

} // namespace

// Calling this again after success is a no-op. The engine is loaded from its default paths, and
// only media objects made afterwards get an engine.
HRESULT InitTavoMediaLib() {
    if (g_initialised)
        return S_OK;
    const std::u16string dll = CFFEngineWrapper::DefaultEnginePath();
    const std::u16string log = CFFEngineWrapper::DefaultLogPath();
    if (!g_engine.Load(dll.c_str(), log.c_str()))
        return E_FAIL;
    g_initialised = true;
    return S_OK;
}

// Returns S_OK whether or not the engine was loaded.
HRESULT UninitTavoMediaLib() {
    if (g_initialised) {
        g_engine.Unload();
        g_initialised = false;
    }
    return S_OK;
}

// Each Create/Close pair shares one registry, so an object can only be closed by the export of its
// own kind.
HRESULT CreateTavoMediaDet(ITavoMediaDet** det) { return createObject<CTavoMediaDet>(det, g_mediaDets); }
HRESULT CloseTavoMediaDet(ITavoMediaDet** det) { return closeObject<CTavoMediaDet>(det, g_mediaDets); }
HRESULT CreateTavoImageDet(ITavoImageDet** det) { return createObject<CTavoImageDet>(det, g_imageDets); }
HRESULT CloseTavoImageDet(ITavoImageDet** det) { return closeObject<CTavoImageDet>(det, g_imageDets); }
