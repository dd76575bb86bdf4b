// buffer: buffers, marks, cut buffers, digraphs and character classes,
// loading and saving, editing with undo and redo.
#pragma once

struct Buffer;
struct Mark;
