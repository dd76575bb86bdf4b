// Key maps and abbreviations from ex: map, unmap, abbreviate, unabbreviate,
// break and unbreak.
#include <string>

#include "draw/draw.hh"
#include "ex/ex_cmds.hh"
#include "ex/ex_int.hh"
#include "message/message.hh"
#include "vi/vi.hh"

namespace {

// The kind of map a command concerns, as the key-map layer's flags.
uint32_t mapkind(const ExCommand &xinf, std::string_view rhs) {
    if (xinf.ident == EX_ABBR || xinf.ident == EX_UNABBR)
        return MAP_ABBR | (xinf.forced ? MAP_COMMAND : MAP_INPUT);
    uint32_t flags = xinf.forced ? MAP_INPUT | MAP_OPEN : MAP_COMMAND;
    // a visual right side runs as vi commands wherever the map applies
    if (rhs.size() > 7 && rhs.starts_with("visual "))
        flags |= MAP_INPUT | MAP_OPEN | MAP_VISUAL;
    return flags;
}

} // namespace

CommandResult ex_map(ExCommand &xinf) {
    const bool define = xinf.ident == EX_MAP || xinf.ident == EX_ABBR;
    const std::string lhs = xinf.arg.value_or(std::string());
    const std::string rhs = xinf.text.value_or(std::string());
    const uint32_t flags = mapkind(xinf, define ? std::string_view(rhs) : std::string_view());
    if (lhs.empty()) {
        if (!define) {
            msg(LEVEL_ERROR, "missing lhs");
            return CMD_ERROR;
        }
        std::string out;
        while (const std::optional<std::string> line = maplist(flags))
            out += *line;
        if (!out.empty())
            drawextext(xinf.win, out);
        return CMD_DONE;
    }
    if (define) {
        if (rhs.empty()) {
            msg(LEVEL_ERROR, "missing rhs");
            return CMD_ERROR;
        }
        mapinsert(lhs, rhs, nullptr, flags);
        return CMD_DONE;
    }
    const bool remove = xinf.ident == EX_UNMAP || xinf.ident == EX_UNABBR;
    if (!mapdelete(lhs, flags, remove, xinf.ident == EX_BREAK)) {
        if (flags & MAP_ABBR)
            msg(LEVEL_ERROR, "[S]$1 is not an abbreviation", lhs);
        else
            msg(LEVEL_ERROR, "[S]$1 is not mapped", lhs);
        return CMD_ERROR;
    }
    return CMD_DONE;
}
