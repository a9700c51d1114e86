// The real window, built by the real application object as the program
// builds it, in a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "testbed/ScratchFolder.h"
#include "ui/TApplication.h"

class WindowDesign : public ::testing::Test {
 protected:
  void SetUp() override {
    static char boxTimeout[] = "OMVI_BOX_TIMEOUT_MS=100";
    putenv(boxTimeout);
    folder_ = std::make_unique<ScratchFolder>();
  }
  void TearDown() override {
    app_.reset();
    Form1 = nullptr;
    CaptureFileName.clear();
    folder_.reset();
  }

  // Builds the application object with these arguments. The Windows window
  // layer reads them from the process's command line instead, where the
  // Windows build puts the same ones for each case (CMakeLists.txt here).
  void MakeApplication(std::vector<std::string> args) {
    args.insert(args.begin(), "omvi_32");
    args_ = std::move(args);
    argv_.clear();
    for (auto& a : args_) argv_.push_back(a.data());
    app_ = std::make_unique<TApplication>(static_cast<int>(argv_.size()), argv_.data());
  }
  // Then the window, as the program builds it.
  void Start(std::vector<std::string> args) {
    MakeApplication(std::move(args));
    app_->CreateForm(Form1);
  }

  std::unique_ptr<ScratchFolder> folder_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  std::unique_ptr<TApplication> app_;
};
