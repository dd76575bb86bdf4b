// draw: the full-screen image, its update, and line-oriented output.
//
//   DrawInfo, DRAW_*      a window's two screen images and its drawing state
//   drawalloc, drawfree   the images of a window of a given size
//   drawresize            the images of a window that changed size
//   drawimage             bring the screen up to date with the buffer
//   drawlayout            the same for the image only, nothing sent
//   drawexpose            repaint a rectangle the interface lost
//   drawmsg               show a message on the status row or as output
//   drawextext            append text output to the window
//   drawextextutf8        the same for UTF-8 text
//   drawopencomplete      end what the window shows before output starts
//   drawopenedit          show the cursor's line in open mode
//   opentextline          the writer of text output and open mode
//   Cell, CELL_*, drawcelltext   what one cell of an image holds
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct Buffer;
struct Mark;
struct Window;

// What the window shows.
enum DrawState : uint8_t {
    DRAW_VISUAL = 0,     // the buffer's image
    DRAW_VMSG = 1,       // the image, with a message that must stay visible
    DRAW_OPENEDIT = 2,   // open mode: one line edited in place
    DRAW_OPENOUTPUT = 3, // text output scrolled up over the screen
};

// How much of the screen the next drawing may trust.
enum DrawRedraw : uint8_t {
    DRAW_NORMAL = 0,  // the screen holds the last image
    DRAW_CHANGED = 1, // the image must be rebuilt (no quick path)
    DRAW_CENTER = 2,  // rebuilt with the cursor's line in the middle
    DRAW_SCRATCH = 3, // the screen's contents are unknown: paint every cell
};

// One cell of an image. A value below 0x100 is a byte, shown as the
// interface shows bytes (the cells of "latin1" buffers, messages, line
// numbers). The characters of a "utf-8" buffer above ASCII are marked:
// CELL_CHAR with the code point, or CELL_CLUSTER with the index of the text
// of a character and the combining marks that joined it; CELL_WIDE tells
// that the character takes the next cell too, which holds CELL_NEXT.
using Cell = uint32_t;
inline constexpr Cell CELL_CHAR = 1u << 24;
inline constexpr Cell CELL_CLUSTER = 1u << 25;
inline constexpr Cell CELL_WIDE = 1u << 26;
inline constexpr Cell CELL_NEXT = 1u << 27;
inline constexpr Cell CELL_INDEX = CELL_CHAR - 1; // the code point or cluster index
inline bool cellisbyte(Cell c) { return c < 0x100; }

// One text row of the new image.
struct DrawRow {
    long lineoffset;  // start of the buffer line drawn in the row
    int insrows;      // rows to insert (positive) or delete (negative) here
    long shift;       // columns to shift the row sideways (positive: right)
    long widthchange; // how much wider the row's line became
};

// One buffer line of an image.
struct DrawLine {
    long start;   // offset of its first character
    long width;   // cells it takes, line number included
    int firstrow; // row of its first cell; negative when it starts above the window
};

struct DrawInfo {
    DrawState drawstate;           // what the window shows
    std::vector<DrawRow> newrow;   // rows entries
    std::vector<DrawLine> newline; // rows + 1 entries: the lines of the new image
    std::vector<DrawLine> curline; // rows entries: the lines of the image on the screen
    std::vector<Cell> newchar;     // rows x columns: the new image's characters
    std::vector<char> newfont;     // and their font letters
    std::vector<Cell> curchar;     // rows x columns: what is believed to be on the screen
    std::vector<char> curfont;     // and its fonts; '?' marks a cell not known
    std::vector<std::string> clusters; // the texts of CELL_CLUSTER cells, both images'
    std::unordered_map<std::string, Cell> clusterof; // and their indexes
    std::vector<long> celloffset;  // buffer offset of each new cell; negative: not text
    long topline;                  // start of the first line shown
    long bottomline;               // just after the last line shown
    Buffer *drawnbuf;              // the buffer of the last drawing
    long drawnchars;               // its length then
    long drawnchanges;             // its change counter then
    int rows, columns;             // the window's size, status row included
    int cursrow, curscol;          // where the cursor is drawn; row -1: not found yet
    long skipcols;                 // columns hidden at the left while wrap is off
    int drawnlines;                // entries in curline
    DrawRedraw redraw;             // what the next drawing must do
    bool keepmsg;                  // the status row holds a message the next drawing keeps
    Mark *openline;                // open mode: the line being edited, or nullptr
    std::vector<std::string> opentext; // the cells last written for it: each cell's bytes,
                                   // "" for the second cell of a wide character
    bool openutf8;                 // their characters above ASCII are UTF-8
    long opencol;                  // the cell where the output cursor stands on that line
    long opencell;                 // row x columns + column where text output continues
    long drawnmatch;               // the window's matchpos when the image was drawn
    DrawLine firstlaid;            // the first line of the last image built, drawn or not
};

// The bytes that show cell c of di's images: the byte, a character's UTF-8
// sequence, a cluster's text; nothing for the second cell of a wide character.
std::string drawcelltext(const DrawInfo *di, Cell c);

// The images of a window of rows x columns cells; the first drawing paints
// every cell.
DrawInfo *drawalloc(int rows, int columns);
void drawfree(DrawInfo *di);
// The images of a window that changed size to rows x columns, made from its
// old ones: the next drawing starts at the same top line, and text output
// stays in view and goes on below it. The old images are the caller's.
DrawInfo *drawresize(DrawInfo *old, int rows, int columns);

// Brings the screen up to date with the buffer's image.
void drawimage(Window *win);
// Brings the window's image up to date without sending it: commands that
// work on what the window shows read it, and the next drawimage sends only
// the image after the last of them.
void drawlayout(Window *win);
// Repaints the rectangle from the image the screen should hold, then puts
// the cursor back; only for interfaces that can move the cursor.
void drawexpose(Window *win, int top, int left, int bottom, int right);
// Shows a message in the window; wait asks that it stay in view, so that the
// next message scrolls instead of replacing it.
void drawmsg(Window *win, bool wait, std::string_view text);
// Appends text output to the window; with no window, or before the first
// event, the text goes to the standard output.
void drawextext(Window *win, std::string_view text);
// The same for text whose bytes from 0x80 on are UTF-8 characters that can
// be shown.
void drawextextutf8(Window *win, std::string_view text);
// Ends whatever the window was showing; output follows on a line of its own.
void drawopencomplete(Window *win);
// Shows the cursor's line in open mode, rewriting only what changed.
void drawopenedit(Window *win);
// Writes text at the output position: to the interface's textline when it
// has one, else into the new image as a terminal would. With utf8 the bytes
// from 0x80 on are UTF-8 characters that can be shown, else one cell each.
void opentextline(Window *win, std::string_view text, bool utf8 = false);
