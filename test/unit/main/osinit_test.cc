// osinit finds the program through the kernel's link and derives home and
// the support-file path from where it lives.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "options/options.hh"
#include "os/os.hh"

TEST(Osinit, PathFollowsTheProgramDirectory) {
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
    ASSERT_GT(n, 0);
    self.resize(static_cast<std::size_t>(n));
    const std::string progdir = dirdir(self);
    const std::string prefix = dirdir(progdir);

    osinit("nonexistent-name-without-slash");
    ASSERT_NE(o_text(og::kovrapath), nullptr);
    EXPECT_EQ(std::string(o_text(og::kovrapath)),
              "~/.kovra:" + prefix + "/share/kovra:" + progdir + "/lib");
    ASSERT_NE(o_text(og::home), nullptr);
    EXPECT_NE(std::string(o_text(og::home)), "") << "the passwd entry or \".\"";
}
