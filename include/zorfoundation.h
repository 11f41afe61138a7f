// zorfoundation — umbrella header: every public family at once.
#pragma once

#include <zorfoundation/Foundation.h>
#include <zorfoundation/CoreLibrary.h>
#include <zorfoundation/Text.h>
#include <zorfoundation/Time.h>
#include <zorfoundation/Messaging.h>
#include <zorfoundation/IO.h>
#include <zorfoundation/Writers.h>
#include <zorfoundation/MediaFileInfo.h>
#include <zorfoundation/Files.h>
#include <zorfoundation/FolderCache.h>
