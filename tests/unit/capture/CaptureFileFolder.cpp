/*
 * Gives each capture-file test its scratch folder and the checks for failures: an exception
 * becomes its message, and a refused write is compared with a snapshot of the folder.
 */
#include "CaptureFileFolder.h"

#include <exception>
#include <map>

#include "capture/CaptureFile.h"

void CaptureFileFolder::SetUp() {
  scratch_.emplace();
  folder_ = scratch_->Path();
}

void CaptureFileFolder::TearDown() { scratch_.reset(); }

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

void ExpectRefused(const std::string& name, const std::string& message, const std::string& folder) {
  const auto entries = Entries(folder);
  std::map<std::string, std::string> contents;
  // Subfolders are compared by name only.
  for (const auto& entry : entries)
    if (std::filesystem::is_regular_file(folder + "/" + entry)) contents[entry] = FileBytes(folder + "/" + entry);

  // 200000 bytes cannot fit the 64k file systems of the full-disk tests.
  EXPECT_EQ(ErrorOf([&] { WriteCaptureFile(name, std::string(200000, 'n')); }), message);

  EXPECT_EQ(Entries(folder), entries) << "no file added or removed";
  for (const auto& [entry, bytes] : contents)
    EXPECT_TRUE(FileBytes(folder + "/" + entry) == bytes) << entry << " changed";
}
