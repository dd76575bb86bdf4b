// Part of the os interface; include "os/os.hh".
//
//   sigpipeignore    writes to a dead filter or socket fail with EPIPE instead
//                    of ending the editor; called once at start-up
#pragma once

void sigpipeignore();
