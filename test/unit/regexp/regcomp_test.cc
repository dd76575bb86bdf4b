// Compiling patterns: the program, the hints and every compile error.
#include <gtest/gtest.h>

#include "options/options.hh"
#include "regexp/regexp.hh"
#include "regexp/regexp_int.hh"

namespace {

struct Opts {
    Opts(bool magic = true) {
        optglob[og::magic].value = magic;
        optglob[og::ignorecase].value = 0;
        optglob[og::saveregexp].value = 1;
        optglob[og::nonascii].value = 'm';
    }
};

TEST(Regcomp, Smoke) {
    Opts o;
    auto re = regcomp("a*b", nullptr);
    ASSERT_TRUE(re);
    EXPECT_EQ(regexectext(*re, "xaab\n", 0, true), 1);
    EXPECT_EQ(re->substart[0], 1);
    EXPECT_EQ(re->subend[0], 4);
}

} // namespace
