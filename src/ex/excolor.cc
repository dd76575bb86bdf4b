// Colours and the interface's own commands: the color command with its
// table of roles, the colours saved for the custom initialisation buffer,
// and the gui command.
#include <array>
#include <optional>
#include <string>

#include "draw/draw.hh"
#include "ex/ex_cmds.hh"
#include "ex/ex_int.hh"
#include "gui/gui.hh"
#include "message/message.hh"
#include "options/options.hh"
#include "window/window.hh"

namespace {

// One role of the colour table; the first letter of its name is the font
// letter the interface gets.
struct ColorRole {
    const char *name;
    std::optional<std::string> foreground; // none until set
    std::optional<std::string> background;
};

std::array<ColorRole, 10> colortbl{{
    {"normal", {}, {}},
    {"bold", {}, {}},
    {"emphasized", {}, {}},
    {"italic", {}, {}},
    {"underlined", {}, {}},
    {"fixed", {}, {}},
    {"cursor", {}, {}},
    {"standout", {}, {}},
    {"tool", {}, {}},
    {"scrollbar", {}, {}},
}};

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view t) {
    while (!t.empty() && blank(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && (blank(t.back()) || t.back() == '\n'))
        t.remove_suffix(1);
    return t;
}

// The role the text starts with, taken off the text; "normal" when it
// names none.
ColorRole &takerole(std::string_view &text) {
    auto after = [&](std::size_t n) {
        text.remove_prefix(n);
        while (!text.empty() && blank(text.front()))
            text.remove_prefix(1);
    };
    const bool letter = text.size() >= 2 && blank(text[1]);
    if (letter && text[0] == 's' && gui && gui->scrollbar) {
        after(1);
        return colortbl.back();
    }
    for (ColorRole &role : colortbl) {
        const std::string_view name = role.name;
        if (text.starts_with(name)) {
            after(name.size());
            return role;
        }
        if (letter && text[0] == name[0]) {
            after(1);
            return role;
        }
    }
    return colortbl.front();
}

void listcolors() {
    bool any = false;
    for (const ColorRole &role : colortbl) {
        if (!role.foreground)
            continue;
        any = true;
        if (role.background)
            msg(LEVEL_INFO, "[sSS]color $1 $2 on $3", role.name, *role.foreground, *role.background);
        else
            msg(LEVEL_INFO, "[sS]color $1 $2", role.name, *role.foreground);
    }
    if (!any)
        msg(LEVEL_WARNING, "no colors have been set");
}

} // namespace

CommandResult ex_color(ExCommand &xinf) {
    if (!gui || !gui->color) {
        msg(LEVEL_ERROR, "no color support");
        return CMD_ERROR;
    }
    std::string_view text = trimmed(xinf.text ? std::string_view(*xinf.text) : std::string_view());
    if (text.empty()) {
        listcolors();
        return CMD_DONE;
    }
    ColorRole &role = takerole(text);
    // "on" right after the role word leaves the foreground empty
    std::string_view fg = text, bg;
    if (text.starts_with("on ") || text == "on") {
        fg = {};
        bg = trimmed(text.substr(2));
    } else if (const std::size_t on = text.find(" on "); on != std::string_view::npos) {
        fg = text.substr(0, on);
        bg = trimmed(text.substr(on + 4));
    } else if (text.ends_with(" on")) { // "on" and nothing after it: no background
        fg = text.substr(0, text.size() - 3);
    }
    fg = trimmed(fg);
    if (fg.empty()) {
        msg(LEVEL_ERROR, "missing foreground color");
        return CMD_ERROR;
    }
    if (&role == &colortbl.back() && !gui->scrollbar) {
        msg(LEVEL_ERROR, "no scrollbar color support");
        return CMD_ERROR;
    }
    Window *win = xinf.win;
    if (!gui->color(win ? win->gw : nullptr, role.name[0], fg, bg))
        return CMD_ERROR;
    // The first colours change every window's fonts, not only this one's.
    for (Window *w = windows; w; w = w->next)
        w->di->redraw = DRAW_SCRATCH;
    role.foreground = std::string(fg);
    if (bg.empty())
        role.background.reset();
    else
        role.background = std::string(bg);
    return CMD_DONE;
}

void colorsave(Buffer *buf) {
    std::string out;
    for (const ColorRole &role : colortbl) {
        if (!role.foreground)
            continue;
        out += "then color ";
        out += role.name;
        out += ' ';
        out += *role.foreground;
        if (role.background) {
            out += " on ";
            out += *role.background;
        }
        out += '\n';
    }
    // the colours are the interface's: another one would not know their names
    if (!out.empty()) {
        const char *name = o_text(og::gui);
        out = std::string("if gui==\"") + (name ? name : "") + "\"\n" + out;
    }
    exappendtext(buf, out);
}

CommandResult ex_gui(ExCommand &xinf) {
    if (!gui || !gui->guicommand) {
        msg(LEVEL_ERROR, "gui-specific commands not supported");
        return CMD_ERROR;
    }
    const std::string_view text = trimmed(xinf.text ? std::string_view(*xinf.text) : std::string_view());
    return gui->guicommand(xinf.win ? xinf.win->gw : nullptr, text) ? CMD_DONE : CMD_ERROR;
}
