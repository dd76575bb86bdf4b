// Telling URLs from local names. Remote transfers belong to the network
// layer; until it exists ioopen refuses them.
#include "io/io.hh"
#include "os/os.hh"

bool urlremote(std::string_view name) {
    const std::string_view scheme = dirscheme(name);
    return !scheme.empty() && scheme != "file" && scheme != "mailto";
}

std::optional<std::string> urllocal(std::string_view name) {
    const std::string_view scheme = dirscheme(name);
    if (scheme.empty())
        return std::string(name);
    if (scheme != "file")
        return std::nullopt;
    // "file:x", "file:/x", "file:///x" and "file://host/x".
    std::string_view rest = name.substr(5);
    if (rest.starts_with("//")) {
        const auto slash = rest.find('/', 2);
        rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    }
    return std::string(rest);
}
