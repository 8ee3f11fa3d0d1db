#include "video_output.h"

namespace pt::engine {

std::unique_ptr<VideoOutput> VideoOutput::create(FilterGraph*, QWidget*, const Rect*, const Rect*) { return nullptr; }

std::unique_ptr<AudioOutput> AudioOutput::create(FilterGraph*) { return nullptr; }

HRESULT canStep(FilterGraph*) { return E_NOTIMPL; }

HRESULT step(FilterGraph*) { return E_NOTIMPL; }

} // namespace pt::engine
