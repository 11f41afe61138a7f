// zorfoundation — UTF-16 text utilities, numbers as text, placeholders, Base64.
#pragma once

#include <zorfoundation/Foundation.h>
