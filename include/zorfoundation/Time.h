// zorfoundation — tick-based media time, frame rates and timecode.
#pragma once

#include <zorfoundation/Foundation.h>
