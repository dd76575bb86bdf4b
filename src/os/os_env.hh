// Part of the os interface; include "os/os.hh".
#pragma once
