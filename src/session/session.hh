// session: the session file, its block cache, block storage and text scanning.
#pragma once

#include <cstdint>

// The number of a block in the session file; 0 means none outside the superblock.
using BlockNo = uint16_t;
