/*
 * Holds ResolvePath to one answer per file: links, dots, doubled slashes and the current folder
 * must all lead to the same folder, name and joined path, while different files keep different
 * ones.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "system/Paths.h"

namespace fs = std::filesystem;

namespace {

using ResolvedPathTest = TempFolderTest;

TEST_F(ResolvedPathTest, EveryNameOfOneFileResolvesAlike) {
  fs::create_directories("data/sub");
  fs::create_directory("links");
  fs::create_symlink("data", "folder-link");
  fs::create_symlink("../data/cap.txt", "links/relative");
  // The link before this one is read from its own folder, hence its "..", and this one is
  // absolute, so "chain" passes two links to reach data.
  fs::create_symlink((folder_ / "links/relative").string(), "chain");
  const std::string data = fs::canonical("data").string();
  const ResolvedPath expected{data, "cap.txt", data + "/cap.txt"};

  // The file need not exist: a run resolves the name before anything creates it.
  for (const std::string& name :
       std::vector<std::string>{"data/cap.txt", "./data/cap.txt", "data/sub/../cap.txt", "data//cap.txt",
                                "folder-link/cap.txt", "links/relative", "chain", data + "/cap.txt"})
    EXPECT_EQ(ResolvePath(name), expected) << name;

  fs::current_path("data");
  EXPECT_EQ(ResolvePath("cap.txt"), expected);
}

TEST_F(ResolvedPathTest, OtherFilesAndAMissingFolderStayApart) {
  const std::string here = fs::canonical(".").string();
  EXPECT_EQ(ResolvePath("cap.TXT").path, here + "/cap.TXT");
  // Nothing named missing exists on the disk, so "x/.." has to cancel out in the text alone.
  EXPECT_EQ(ResolvePath("missing/x/../cap.txt").path, here + "/missing/cap.txt");
  EXPECT_EQ(ResolvePath("/cap.txt"), (ResolvedPath{"/", "cap.txt", "/cap.txt"}));
}

}  // namespace
