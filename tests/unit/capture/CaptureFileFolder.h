// A fresh folder for each capture-file test, made the current directory while
// the test runs, with what differs between the systems: how a test lists a
// folder's names and the text of a message that holds a letter beyond ASCII.
// The cases in CaptureFileCasesTest.cpp run on both systems through it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "testbed/FileBytes.h"
#include "testbed/ScratchFolder.h"

class CaptureFileFolder : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path folder_;

 private:
  std::optional<ScratchFolder> scratch_;
};

// The names in a folder, as the system's narrow calls give them (in the
// Windows code page there), so a test sees any file left behind.
std::set<std::string> Entries(const std::string& folder);
// "Datei NAME kann nicht geöffnet werden", in the encoding the program's
// messages have on this system.
std::string CannotOpenMessage(const std::string& name);
// The message of what `action` throws, or "" when it throws nothing.
std::string ErrorOf(const std::function<void()>& action);
// Checks that writing `name` reports `message` and leaves `folder` exactly as
// it was.
void ExpectRefused(const std::string& name, const std::string& message, const std::string& folder);
