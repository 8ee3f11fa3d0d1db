#include "compose.h"

#include <cstring>
#include <utility>

namespace pt::editing {

void Compositor::reset(int width, int height) {
    m_width = width;
    m_height = height;
    const size_t bytes = size_t(width) * height * 4;
    m_clear.assign(bytes, 0);
    m_black.assign(bytes, 0);
    for (size_t i = 3; i < bytes; i += 4)
        m_black[i] = 0xFF;
    m_work[0].assign(bytes, 0);
    m_work[1].assign(bytes, 0);
    m_comp = m_black.data();
}

uint8_t* Compositor::target() { return m_comp == m_work[0].data() ? m_work[1].data() : m_work[0].data(); }

void Compositor::transition(transitions::Transition* effect, const uint8_t* own, bool swap, double progress) {
    const uint8_t* a = m_comp;
    const uint8_t* b = own ? own : m_clear.data();
    if (swap)
        std::swap(a, b);
    uint8_t* out = target();
    if (!effect) {
        std::memcpy(out, b, m_work[0].size());
    } else {
        // Effects see the picture top row first: walk the bottom-up frames with a negative stride.
        const int stride = m_width * 4;
        const size_t last = size_t(m_height - 1) * stride;
        effect->render(a + last, b + last, out + last, m_width, m_height, -stride, progress);
    }
    m_comp = out;
}

void Compositor::key(const uint8_t* own, bool swap) {
    const uint8_t* a = m_comp;
    const uint8_t* b = own ? own : m_clear.data();
    if (swap)
        std::swap(a, b);
    uint8_t* out = target();
    const size_t pixels = size_t(m_width) * m_height;
    const auto* a32 = reinterpret_cast<const uint32_t*>(a);
    const auto* b32 = reinterpret_cast<const uint32_t*>(b);
    auto* out32 = reinterpret_cast<uint32_t*>(out);
    if (!own && !swap) {
        // Nothing on this track now: the picture below shows through.
        for (size_t i = 0; i < pixels; ++i)
            out32[i] = a32[i] | 0xFF000000u;
    } else {
        for (size_t i = 0; i < pixels; ++i) {
            const uint32_t alpha = b[i * 4 + 3];
            if (alpha == 255) {
                out32[i] = b32[i];
            } else if (alpha == 0) {
                out32[i] = a32[i] | 0xFF000000u;
            } else {
                for (int c = 0; c < 3; ++c)
                    out[i * 4 + c] = uint8_t((b[i * 4 + c] * alpha + a[i * 4 + c] * (255 - alpha) + 127) / 255);
                out[i * 4 + 3] = 0xFF;
            }
        }
    }
    m_comp = out;
}

void Compositor::finish(uint8_t* dst) const {
    const size_t pixels = size_t(m_width) * m_height;
    const auto* src = reinterpret_cast<const uint32_t*>(m_comp);
    auto* out = reinterpret_cast<uint32_t*>(dst);
    for (size_t i = 0; i < pixels; ++i)
        out[i] = src[i] | 0xFF000000u;
}

} // namespace pt::editing
