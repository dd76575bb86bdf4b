// osloc: the character facts of a UTF-8 locale, read without changing the
// program's own "C" locale.
#include "os/os.hh"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <wchar.h>
#include <wctype.h>

namespace {

bool isutf8name(const char *codeset) {
    return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

// A UTF-8 character-type locale, opened on first use and kept for the run;
// (locale_t)0 when there is none. The neutral C.UTF-8 comes first, so that
// widths and cases do not depend on the user's language.
locale_t widelocale() {
    static const locale_t loc = [] {
        for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8"})
            if (const locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0)))
                return l;
        // Last the user's own locale, when it is a UTF-8 one.
        if (const locale_t l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
            if (isutf8name(nl_langinfo_l(CODESET, l)))
                return l;
            freelocale(l);
        }
        return static_cast<locale_t>(0);
    }();
    return loc;
}

} // namespace

bool oslocwide(char32_t first, std::span<OsWide> out) {
    const locale_t l = widelocale();
    if (!l)
        return false;
    // wcwidth has no form that takes a locale: it runs under this thread's
    // locale for the duration of the loop only.
    const locale_t old = uselocale(l);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<wint_t>(first + i);
        OsWide &w = out[i];
        const int width = wcwidth(static_cast<wchar_t>(c));
        w.width = static_cast<int8_t>(width < 0 ? -1 : width);
        w.bits = static_cast<uint16_t>((iswalpha_l(c, l) ? OSW_ALPHA : 0) |
                                       (iswupper_l(c, l) ? OSW_UPPER : 0) |
                                       (iswlower_l(c, l) ? OSW_LOWER : 0) |
                                       (iswdigit_l(c, l) ? OSW_DIGIT : 0) |
                                       (iswspace_l(c, l) ? OSW_SPACE : 0) |
                                       (iswpunct_l(c, l) ? OSW_PUNCT : 0) |
                                       (iswprint_l(c, l) ? OSW_PRINT : 0) |
                                       (iswgraph_l(c, l) ? OSW_GRAPH : 0) |
                                       (iswcntrl_l(c, l) ? OSW_CNTRL : 0) |
                                       (iswalnum_l(c, l) ? OSW_ALNUM : 0));
        w.upper = static_cast<char32_t>(towupper_l(c, l));
        w.lower = static_cast<char32_t>(towlower_l(c, l));
    }
    uselocale(old);
    return true;
}
