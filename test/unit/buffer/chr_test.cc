// Characters of a buffer's encoding: decoding against the C library's own
// UTF-8 decoder, widths, classes and cases, scans and offsets across block
// ends, and the guess of a text's encoding.
#include "fixture.hh"

#include <cstring>
#include <cwchar>
#include <locale.h>
#include <random>
#include <vector>

#include "os/os.hh"

namespace {

using bt::at;

// The characters of s as glibc's mbrtowc in C.UTF-8 reads them, each
// invalid or cut-off byte a character of its own: the oracle. (It still
// takes the old forms above U+10FFFF, which UTF-8 no longer has.)
std::vector<Chr> oracle(const std::string &s) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    const locale_t old = uselocale(utf8);
    std::vector<Chr> out;
    for (std::size_t i = 0; i < s.size();) {
        std::mbstate_t st{};
        wchar_t wc = 0;
        const std::size_t n = std::mbrtowc(&wc, s.data() + i, s.size() - i, &st);
        const auto b = static_cast<unsigned char>(s[i]);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) ||
            (n == 0 && b != 0) || static_cast<char32_t>(wc) > 0x10FFFF) {
            out.push_back({b < 0x80 ? b : CHR_BAD + b, 1});
            ++i;
        } else {
            const std::size_t len = n == 0 ? 1 : n;
            out.push_back({static_cast<char32_t>(wc), static_cast<uint8_t>(len)});
            i += len;
        }
    }
    uselocale(old);
    return out;
}

std::vector<Chr> decodeall(const std::string &s, Enc enc) {
    std::vector<Chr> out;
    for (std::size_t i = 0; i < s.size(); i += out.back().len)
        out.push_back(chrdecode(s.data() + i, s.size() - i, enc));
    return out;
}

// Text that is mostly UTF-8 with invalid bytes mixed in: every kind of
// sequence, cut and damaged ones, at every alignment.
std::string mixedtext(unsigned seed, std::size_t size) {
    static const char *const pieces[] = {
        "a", " ", "\n", "\xc3\xa9", "\xd0\xb6", "\xe4\xb8\xad", "\xf0\x9f\x98\x80",
        "e\xcc\x81", "\xe9", "\x80", "\xbf", "\xc3", "\xe4\xb8", "\xf0\x9f\x98", "\xc0\x80",
        "\xe0\x80\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80", "\xff",
        "\xef\xbf\xbf", "\xf4\x8f\xbf\xbf", "\xdf\xbf", "\xe0\xa0\x80", "\xed\x9f\xbf",
    };
    std::mt19937 rnd(seed);
    std::string s;
    while (s.size() < size)
        s += pieces[rnd() % std::size(pieces)];
    return s;
}

TEST(Chr, DecodeAgreesWithTheCLibrary) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const std::string s = mixedtext(seed, 600);
        const auto want = oracle(s);
        const auto got = decodeall(s, Enc::utf8);
        ASSERT_EQ(got.size(), want.size()) << "seed " << seed;
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].code, want[i].code) << "seed " << seed << " char " << i;
            ASSERT_EQ(got[i].len, want[i].len) << "seed " << seed << " char " << i;
        }
    }
    // The edges of each length, and the forms that are not allowed.
    struct Row {
        const char *bytes;
        char32_t code;
        unsigned len;
    };
    const Row rows[] = {
        {"\x7f", 0x7F, 1},          {"\xc2\x80", 0x80, 2},       {"\xdf\xbf", 0x7FF, 2},
        {"\xe0\xa0\x80", 0x800, 3}, {"\xef\xbf\xbf", 0xFFFF, 3}, {"\xf0\x90\x80\x80", 0x10000, 4},
        {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
        {"\xc0\x80", CHR_BAD + 0xC0, 1},         // overlong
        {"\xe0\x9f\xbf", CHR_BAD + 0xE0, 1},     // overlong
        {"\xed\xa0\x80", CHR_BAD + 0xED, 1},     // a surrogate
        {"\xf4\x90\x80\x80", CHR_BAD + 0xF4, 1}, // above U+10FFFF
        {"\xc3" "A", CHR_BAD + 0xC3, 1},         // a lead without its continuation
        {"\xa9", CHR_BAD + 0xA9, 1},             // a lone continuation byte
    };
    for (const Row &r : rows) {
        const Chr c = chrdecode(r.bytes, std::strlen(r.bytes), Enc::utf8);
        EXPECT_EQ(c.code, r.code) << r.bytes;
        EXPECT_EQ(c.len, r.len) << r.bytes;
    }
    // A sequence that does not fit in what may be read is invalid, and in
    // Latin-1 every byte is its own character.
    EXPECT_EQ(chrdecode("\xc3\xa9", 1, Enc::utf8).code, CHR_BAD + 0xC3);
    EXPECT_EQ(chrdecode("\xc3\xa9", 2, Enc::latin1).code, 0xC3u);
    EXPECT_EQ(chrdecode("\xc3\xa9", 2, Enc::latin1).len, 1);
}

TEST(Chr, BackwardStepsFindTheForwardBoundaries) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const std::string s = mixedtext(seed + 100, 600);
        std::vector<std::size_t> starts;
        for (std::size_t i = 0; i < s.size(); i += chrdecode(s.data() + i, s.size() - i, Enc::utf8).len)
            starts.push_back(i);
        std::size_t end = s.size();
        for (std::size_t k = starts.size(); k-- > 0;) {
            end -= chrbacklen(s.data() + end, end, Enc::utf8);
            ASSERT_EQ(end, starts[k]) << "seed " << seed;
        }
    }
}

TEST(Chr, WidthsClassesAndCases) {
    struct Row {
        const char *bytes;
        int width;
        ChrClass cls;
        char32_t upper, lower;
    };
    const auto W = ChrClass::word, P = ChrClass::punct, B = ChrClass::blank;
    const Row rows[] = {
        {"a", 1, W, 'A', 'a'},
        {"_", 1, W, '_', '_'},
        {"-", 1, P, '-', '-'},
        {"\t", 2, B, '\t', '\t'},
        {"\x01", 2, P, 1, 1},
        {"\xc3\xa9", 1, W, 0xC9, 0xE9},        // é
        {"\xc3\x89", 1, W, 0xC9, 0xE9},        // É
        {"\xc3\x9f", 1, W, 0xDF, 0xDF},        // ß: no single upper-case character
        {"\xd0\xb6", 1, W, 0x416, 0x436},      // ж
        {"\xce\xb1", 1, W, 0x391, 0x3B1},      // α
        {"\xe4\xb8\xad", 2, W, 0x4E2D, 0x4E2D}, // 中: two cells
        {"\xcc\x81", 0, W, 0x301, 0x301},      // a combining acute accent
        {"\xf0\x9f\x98\x80", 2, P, 0x1F600, 0x1F600}, // an emoji
        {"\xe3\x80\x80", 2, B, 0x3000, 0x3000}, // the ideographic space
        {"\xc2\x85", 8, P, 0x85, 0x85},        // a C1 control: "<U+0085>"
        {"\xe9", 4, P, CHR_BAD + 0xE9, CHR_BAD + 0xE9}, // "<e9>"
    };
    for (const Row &r : rows) {
        const Chr c = chrdecode(r.bytes, std::strlen(r.bytes), Enc::utf8);
        EXPECT_EQ(chrwidth(c, Enc::utf8), r.width) << r.bytes;
        EXPECT_EQ(chrclass(c.code, Enc::utf8), r.cls) << r.bytes;
        EXPECT_EQ(chrupper(c.code, Enc::utf8), r.upper) << r.bytes;
        EXPECT_EQ(chrlower(c.code, Enc::utf8), r.lower) << r.bytes;
    }
    EXPECT_EQ(chrswapcase(0x436, Enc::utf8), 0x416u);
    EXPECT_EQ(chrswapcase(0x416, Enc::utf8), 0x436u);
    EXPECT_EQ(chrswapcase(0x4E2D, Enc::utf8), 0x4E2Du);
    // Latin-1 as the character tables have it: 0xE9 is one cell of
    // punctuation without case until a digraph makes it a letter.
    const Chr e9 = chrdecode("\xe9", 1, Enc::latin1);
    EXPECT_EQ(chrwidth(e9, Enc::latin1), 1);
    EXPECT_EQ(chrclass(e9.code, Enc::latin1), ChrClass::punct);
    EXPECT_EQ(chrupper(e9.code, Enc::latin1), 0xE9u);
}

TEST(Chr, FormsAndBytes) {
    const auto form = [](const char *bytes, Enc enc) {
        const ChrForm f = chrform(chrdecode(bytes, std::strlen(bytes), enc), enc);
        return std::string(f.text, f.len) + (f.standin ? "/s" : "");
    };
    EXPECT_EQ(form("\x01", Enc::utf8), "^A/s");
    EXPECT_EQ(form("\x7f", Enc::latin1), "^?/s");
    EXPECT_EQ(form("\xe9", Enc::utf8), "<e9>/s");
    EXPECT_EQ(form("\xe9", Enc::latin1), "\xe9");
    EXPECT_EQ(form("\xc2\x85", Enc::utf8), "<U+0085>/s");
    EXPECT_EQ(form("\xc3\xa9", Enc::utf8), "\xc3\xa9");
    EXPECT_EQ(form("\xf0\x9f\x98\x80", Enc::utf8), "\xf0\x9f\x98\x80");
    for (const char32_t code : {0x41u, 0xE9u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
        std::string s;
        chrappend(s, code, Enc::utf8);
        const Chr c = chrdecode(s.data(), s.size(), Enc::utf8);
        EXPECT_EQ(c.code, code);
        EXPECT_EQ(c.len, s.size());
    }
    std::string s;
    chrappend(s, CHR_BAD + 0xE9, Enc::utf8);
    chrappend(s, 0xE9, Enc::latin1);
    EXPECT_EQ(s, "\xe9\xe9");
}

// A buffer of mixed text larger than several blocks, so that sequences are
// cut by block ends at every alignment.
class ChrBuffer : public ::testing::Test {
protected:
    void SetUp() override {
        text = mixedtext(7, 20000);
        buf = bt::userbuf(text);
        b_num(buf, ob::encoding) = 'u';
        for (std::size_t i = 0; i < text.size();
             i += chrdecode(text.data() + i, text.size() - i, Enc::utf8).len)
            starts.push_back(static_cast<long>(i));
    }
    std::string text;
    Buffer *buf = nullptr;
    std::vector<long> starts; // every character start, from the model
};

TEST_F(ChrBuffer, ScansStepByCharacters) {
    const auto want = decodeall(text, Enc::utf8);
    {
        const Mark first = at(buf, 0);
        Scan scan(&first);
        std::size_t k = 0;
        for (const char *p = scan.get(); p; p = chrscannext(scan.ptr(), Enc::utf8), ++k) {
            ASSERT_LT(k, want.size());
            ASSERT_EQ(scan.mark()->offset, starts[k]);
            const Chr c = chrscan(scan.ptr(), Enc::utf8);
            ASSERT_EQ(c.code, want[k].code) << "at " << starts[k];
            ASSERT_EQ(c.len, want[k].len) << "at " << starts[k];
        }
        EXPECT_EQ(k, want.size());
    }
    {
        const Mark last = at(buf, starts.back());
        Scan scan(&last);
        std::size_t k = starts.size() - 1;
        for (const char *p = scan.get(); p; p = chrscanprev(scan.ptr(), Enc::utf8)) {
            ASSERT_EQ(scan.mark()->offset, starts[k]);
            if (k-- == 0)
                break;
        }
        EXPECT_EQ(chrscanprev(scan.ptr(), Enc::utf8), nullptr);
    }
}

TEST_F(ChrBuffer, OffsetsStepByCharacters) {
    const long chars = b_num(buf, ob::bufchars);
    std::size_t k = 0;
    for (long off = 0; off < chars; ++off) {
        if (k + 1 < starts.size() && starts[k + 1] <= off)
            ++k;
        const Mark m = at(buf, off);
        ASSERT_EQ(chrstart(m), starts[k]) << "at " << off;
        if (off == starts[k]) {
            const long next = k + 1 < starts.size() ? starts[k + 1] : chars;
            ASSERT_EQ(chrnext(m), next) << "at " << off;
            ASSERT_EQ(chrprev(m), k ? starts[k - 1] : -1) << "at " << off;
            ASSERT_EQ(chrat(m).len, next - off) << "at " << off;
        }
    }
    EXPECT_EQ(chrprev(at(buf, chars)), starts.back());
    EXPECT_EQ(chrnext(at(buf, chars)), chars + 1);
    EXPECT_EQ(chrat(at(buf, chars)).len, 0);
    // Latin-1: every byte.
    b_num(buf, ob::encoding) = 'l';
    EXPECT_EQ(chrnext(at(buf, 5)), 6);
    EXPECT_EQ(chrprev(at(buf, 5)), 4);
    EXPECT_EQ(chrstart(at(buf, 5)), 5);
}

TEST(Chr, GuessTheEncoding) {
    struct Row {
        std::string text;
        Enc want;
    };
    const Row rows[] = {
        {"caf\xc3\xa9\n", Enc::utf8},
        {std::string(5000, 'a') + "\xe4\xb8\xad\n", Enc::utf8}, // far from the start
        {"caf\xe9\n", Enc::latin1},                              // Latin-1 é
        {"\xc3\xa9 and \xe9\n", Enc::latin1},                    // one invalid byte
        {"cut at the end \xe4\xb8", Enc::latin1},
        {"\xed\xa0\x80\n", Enc::latin1},                         // a surrogate
    };
    for (const Row &r : rows) {
        // Whole, and fed a byte at a time.
        ChrGuess whole, bytes;
        whole.feed(r.text.data(), r.text.size());
        for (const char c : r.text)
            bytes.feed(&c, 1);
        EXPECT_EQ(whole.result(), r.want) << r.text;
        EXPECT_EQ(bytes.result(), r.want) << r.text;
        Buffer *buf = bt::userbuf(r.text);
        chrguessbuf(buf);
        EXPECT_EQ(bufenc(buf), r.want) << r.text;
    }
    // Valid and damaged texts long enough for the checker to split them
    // into lanes: every verdict agrees with the oracle's decoding, whole
    // and fed in odd pieces.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rnd(seed);
        std::string text;
        const char *valid[] = {"a", " ", "\n", "\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x98\x80",
                               "\xed\x9f\xbf", "\xf4\x8f\xbf\xbf"};
        while (text.size() < 9000)
            text += valid[rnd() % std::size(valid)];
        if (seed % 2)
            text[rnd() % text.size()] = static_cast<char>(0x80 + rnd() % 0x80);
        bool isvalid = true;
        for (const Chr &c : oracle(text))
            isvalid = isvalid && !chrisbad(c.code);
        ChrGuess whole, pieces;
        whole.feed(text.data(), text.size());
        for (std::size_t i = 0; i < text.size(); i += 1000 + seed)
            pieces.feed(text.data() + i, std::min<std::size_t>(1000 + seed, text.size() - i));
        const Enc want = isvalid ? Enc::utf8 : Enc::latin1;
        EXPECT_EQ(whole.result(), want) << "seed " << seed;
        EXPECT_EQ(pieces.result(), want) << "seed " << seed;
    }
    // Pure ASCII follows the user's codeset.
    ChrGuess ascii;
    ascii.feed("plain\n", 6);
    EXPECT_EQ(ascii.result(), ttyutf8() ? Enc::utf8 : Enc::latin1);
}

} // namespace
