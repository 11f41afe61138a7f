// zorfoundation — tick-based media time, frame rates and timecode.
#pragma once

#include <zorfoundation/Foundation.h>

// ---- Time values, frame rates, timecode ------------------------------------



// ---- Media timing conversions (KorvTimeCode, AudioInfo, VideoInfo) ---------
