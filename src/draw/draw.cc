// The full-screen image of a window and its update.
#include "draw/draw.hh"

#include "buffer/buffer.hh"

DrawInfo *drawalloc(int rows, int columns) {
    DrawInfo *di = new DrawInfo{};
    const auto cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    di->newrow.assign(static_cast<std::size_t>(rows), DrawRow{});
    di->newline.assign(static_cast<std::size_t>(rows) + 1, DrawLine{});
    di->curline.assign(static_cast<std::size_t>(rows), DrawLine{});
    di->newchar.assign(cells, ' ');
    di->newfont.assign(cells, 'n');
    di->curchar.assign(cells, ' ');
    di->curfont.assign(cells, '?');
    di->celloffset.assign(cells, -1);
    di->rows = rows;
    di->columns = columns;
    di->cursrow = -1;
    di->redraw = DRAW_SCRATCH;
    return di;
}

void drawfree(DrawInfo *di) {
    if (!di)
        return;
    if (di->openline)
        markfree(di->openline);
    delete di;
}
