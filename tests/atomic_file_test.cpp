#include "atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

mode_t mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(0, stat(path.c_str(), &st)) << path;
  return st.st_mode & 07777;
}

TEST(AtomicFile, ReplacesWholeFile) {
  scratch dir;
  const std::string path = dir.at("maps.out");
  write_file(path, "an old result, longer than the new one\r\n");
  std::string err;
  ASSERT_TRUE(replace_file(path, "1 2\r\n", &err)) << err;
  EXPECT_EQ("1 2\r\n", read_file(path));
  EXPECT_EQ(std::vector<std::string>{"maps.out"}, dir.entries());
}

TEST(AtomicFile, PermissionBits) {
  scratch dir;
  const std::string path = dir.at("maps.out");
  std::string err;
  const mode_t old_mask = umask(027);
  ASSERT_TRUE(replace_file(path, "x", &err)) << err;
  EXPECT_EQ(0640u, mode_of(path));  // a new file: 0666 less the umask
  ASSERT_EQ(0, chmod(path.c_str(), 0604));
  ASSERT_TRUE(replace_file(path, "y", &err)) << err;
  EXPECT_EQ(0604u, mode_of(path));  // an existing file keeps its bits
  umask(old_mask);
}

TEST(AtomicFile, FailureLeavesEverythingAsItWas) {
  scratch dir;
  // A non-empty directory where the file should go cannot be replaced.
  const std::string path = dir.at("maps.out");
  ASSERT_EQ(0, mkdir(path.c_str(), 0755));
  write_file(path + "/keep", "kept");
  std::string err;
  EXPECT_FALSE(replace_file(path, "1 2\r\n", &err));
  EXPECT_EQ(path + ": Is a directory", err);
  EXPECT_EQ("kept", read_file(path + "/keep"));
  EXPECT_EQ(std::vector<std::string>{"maps.out"}, dir.entries());

  // So can no file in a directory that does not exist.
  EXPECT_FALSE(replace_file(dir.at("none/maps.out"), "1 2\r\n", &err));
  EXPECT_EQ(dir.at("none/maps.out") + ": No such file or directory", err);
}

}  // namespace
