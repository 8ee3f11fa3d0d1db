// Filling the engine's output format record from an output profile, as the conversion does.
#pragma once

#include "component/export.h"
#include "data/media_format.h"
#include "option_file/profile.h"

// Fills record from profile, starting from 660 zero bytes: format, audio-only flag, codecs, size,
// frame rate (0 when the profile keeps the source frame rate: "KeepOriFrameRate" set or a negative
// "FrameRate"), bit rates, sample rate, channels and the extra parameters. Texts become UTF-8 and
// are cut to fit their fields at a character boundary, always NUL-terminated; the five trailing
// words stay 0. Any thread.
PT_EXPORT void fillMediaFormat(const ProfileSetting& profile, MediaFormat& record);
