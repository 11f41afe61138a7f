// zorfoundation — BMP and WAV file writers.
#pragma once

#include <zorfoundation/Foundation.h>
