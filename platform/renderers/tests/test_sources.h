// Small sources for the renderer tests: numbered video frames and a steady PCM tone.
#pragma once

#include "graph/graph.h"

#include <atomic>
#include <cstring>

namespace rtest {

constexpr CLSID kClsidFrames =
    PT_GUID(0x8A4B0E21, 0x5C36, 0x4E0F, 0x9B, 0x1D, 0x62, 0xC7, 0x30, 0xE5, 0x48, 0x11);
constexpr CLSID kClsidTone =
    PT_GUID(0x1F7D3C84, 0x2A95, 0x4B60, 0x8E, 0x3A, 0xD4, 0x07, 0x6B, 0x52, 0xC9, 0x2E);
constexpr pt::RefTime kFrame = 400'000; // 25 frames a second

// The colours of frame k: the picture's top half is (k, 0x80, 0) and its bottom half (k, 0, 0x80),
// every pixel with alpha 0 (the renderer must show it opaque anyway).
inline uint32_t topColour(int k) {
    return uint32_t(k & 0xFF) << 16 | 0x8000u;
}
inline uint32_t bottomColour(int k) {
    return uint32_t(k & 0xFF) << 16 | 0x80u;
}

// `frames` frames of width × height, bottom-up rows (or top-down), times [k·frame, (k+1)·frame).
class FrameStream : public pt::SourceStream {
public:
    FrameStream(pt::BaseFilter* filter, int width, int height, bool bottomUp, int frames)
        : SourceStream(filter, u"Output"), m_width(width), m_height(height), m_frames(frames) {
        type = pt::makeVideoType(width, bottomUp ? height : -height, kFrame, true);
        setDuration(frames * kFrame);
    }
    pt::MediaType type;

protected:
    HRESULT getMediaType(int32_t position, pt::MediaType* out) override {
        if (position > 0)
            return PT_S_NO_MORE_ITEMS;
        *out = type;
        return S_OK;
    }
    HRESULT checkMediaType(const pt::MediaType& t) override { return t == type ? S_OK : S_FALSE; }
    HRESULT decideBufferSize(pt::Allocator* allocator, pt::AllocatorProperties*) override {
        pt::AllocatorProperties want{2, m_width * m_height * 4, 1, 0}, got;
        const HRESULT hr = allocator->setProperties(want, &got);
        return FAILED(hr) ? hr : (got.buffers < 2 || got.bufferSize < want.bufferSize ? E_FAIL : S_OK);
    }
    HRESULT onStartChanged() override {
        m_next = currentStart() / kFrame;
        m_base = m_next;
        return S_OK;
    }
    HRESULT fillBuffer(pt::Sample* sample) override {
        if (m_next >= m_frames || (m_next - m_base) * kFrame >= currentStop() - currentStart())
            return S_FALSE;
        const int k = int(m_next);
        const bool bottomUp = type.videoInfo()->header.height > 0;
        auto* px = reinterpret_cast<uint32_t*>(sample->data());
        for (int row = 0; row < m_height; ++row) {
            const int pictureRow = bottomUp ? m_height - 1 - row : row;
            const uint32_t c = pictureRow < m_height / 2 ? topColour(k) : bottomColour(k);
            for (int x = 0; x < m_width; ++x)
                px[row * m_width + x] = c;
        }
        sample->setActualDataLength(m_width * m_height * 4);
        const pt::RefTime start = (m_next - m_base) * kFrame;
        sample->setTime(start, start + kFrame);
        sample->setSyncPoint(true);
        ++m_next;
        return S_OK;
    }

private:
    int m_width, m_height;
    int64_t m_frames;
    int64_t m_next = 0;
    int64_t m_base = 0;
};

class FrameSource : public pt::SourceFilter {
public:
    FrameSource(int width, int height, bool bottomUp = true, int frames = 100) : SourceFilter(kClsidFrames) {
        stream = addPin(std::make_unique<FrameStream>(this, width, height, bottomUp, frames));
    }
    FrameStream* stream;
};

// `seconds` of 16-bit PCM at `rate` Hz, `channels` channels, in 40 ms chunks of the value 1000.
class ToneStream : public pt::SourceStream {
public:
    ToneStream(pt::BaseFilter* filter, uint32_t rate, uint16_t channels, double seconds)
        : SourceStream(filter, u"Output"), m_rate(rate), m_channels(channels),
          m_total(int64_t(seconds * rate)), m_chunk(rate / 25) {
        type = pt::makeAudioType(channels, rate);
        setDuration(m_total * pt::kUnitsPerSecond / rate);
    }
    pt::MediaType type;

protected:
    HRESULT getMediaType(int32_t position, pt::MediaType* out) override {
        if (position > 0)
            return PT_S_NO_MORE_ITEMS;
        *out = type;
        return S_OK;
    }
    HRESULT checkMediaType(const pt::MediaType& t) override { return t == type ? S_OK : S_FALSE; }
    HRESULT decideBufferSize(pt::Allocator* allocator, pt::AllocatorProperties*) override {
        pt::AllocatorProperties want{4, int32_t(m_chunk * m_channels * 2), 1, 0}, got;
        const HRESULT hr = allocator->setProperties(want, &got);
        return FAILED(hr) ? hr : (got.bufferSize < want.bufferSize ? E_FAIL : S_OK);
    }
    HRESULT onStartChanged() override {
        m_next = currentStart() * m_rate / pt::kUnitsPerSecond;
        m_base = m_next;
        return S_OK;
    }
    HRESULT fillBuffer(pt::Sample* sample) override {
        if (m_next >= m_total)
            return S_FALSE;
        const int64_t n = std::min<int64_t>(m_chunk, m_total - m_next);
        auto* s = reinterpret_cast<int16_t*>(sample->data());
        for (int64_t i = 0; i < n * m_channels; ++i)
            s[i] = 1000;
        sample->setActualDataLength(int32_t(n * m_channels * 2));
        const pt::RefTime start = (m_next - m_base) * pt::kUnitsPerSecond / m_rate;
        m_next += n;
        sample->setTime(start, (m_next - m_base) * pt::kUnitsPerSecond / m_rate);
        return S_OK;
    }

private:
    uint32_t m_rate;
    uint16_t m_channels;
    int64_t m_total;
    int64_t m_chunk;
    int64_t m_next = 0;
    int64_t m_base = 0;
};

class ToneSource : public pt::SourceFilter {
public:
    ToneSource(uint32_t rate, uint16_t channels, double seconds) : SourceFilter(kClsidTone) {
        stream = addPin(std::make_unique<ToneStream>(this, rate, channels, seconds));
    }
    ToneStream* stream;
};

} // namespace rtest
