// ex: the ex command table, parser, executor and command handlers.
#pragma once

enum CommandResult : int {
    CMD_DONE = 0,  // finished
    CMD_MORE = 1,  // more input needed
    CMD_ERROR = 2, // failed; already reported
};
