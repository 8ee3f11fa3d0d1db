// Texts of the property panel: readable labels derived from property paths, and time texts typed
// by the user. Pure functions; any thread.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace propui {

// The last segment of a path made readable: "/VisualEffect/BrightnessContrast/brightness" →
// "Brightness", "cyanRed" → "Cyan red", "HueSaturationLightness" → "Hue saturation lightness",
// "Enable" → "Enabled".
QString readableLabel(const QString& pathOrName);
// "hh:mm:ss[.mmm]", "mm:ss[.mmm]" or "ss[.mmm]" → 100-ns units; nothing for other text.
std::optional<int64_t> parseTimeText(const QString& text);

} // namespace propui
