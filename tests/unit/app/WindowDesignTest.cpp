// The real window's design and start-up, the same on Linux and Windows.
#include <filesystem>
#include <string>

#include "tests/unit/app/WindowFixture.h"

namespace {

TEST_F(WindowDesign, HasItsDesignAndShowsThePortSummary) {
  // On Linux COM7 leads to a path that does not exist; the wine test prefix
  // maps no device to it.
  static char noDevice[] = "OMVI_COM7=/nonexistent/omvi-no-such-device";
  putenv(noDevice);
  testing::internal::CaptureStderr();
  Start({"COM7,9600,N,8,1,N", "cap.txt"});
  const std::string said = testing::internal::GetCapturedStderr();
  // The message comes first; a line on the device and what to do may follow.
  EXPECT_EQ(said.substr(0, said.find_first_of("\r\n")), "Invalid port number (COM7)") << said;

  // The title comes from the program file, here the test program.
  EXPECT_EQ(app_->Title, "window_test");
  EXPECT_EQ(Form1->Caption(), "OMVI-Data over RS232");
  EXPECT_EQ(Form1->Left(), 192);
  EXPECT_EQ(Form1->Top(), 107);
  EXPECT_EQ(Form1->ClientWidth(), 571);
  EXPECT_EQ(Form1->ClientHeight(), 494);

  const auto bounds = [](const TControl& c) { return std::vector{c.Left(), c.Top(), c.Width(), c.Height()}; };
  EXPECT_EQ(bounds(*Form1->StatusBar1), (std::vector{0, 473, 571, 21}));
  EXPECT_EQ(bounds(*Form1->bt_stop), (std::vector{432, 440, 129, 25}));
  EXPECT_EQ(bounds(*Form1->Memo1), (std::vector{8, 8, 553, 425}));
  EXPECT_EQ(Form1->bt_stop->Caption(), "Stop");
  EXPECT_TRUE(Form1->StatusBar1->SizeGrip());
  EXPECT_FALSE(Form1->StatusBar1->TabStop());
  EXPECT_EQ(Form1->StatusBar1->SimpleText(), "COM7 9600, None, 8, 1, None");
  EXPECT_EQ(Form1->Memo1->Text(), "");
  EXPECT_FALSE(Form1->Memo1->ReadOnly());

  EXPECT_EQ(Form1->Timer1->Interval(), 3000u);
  EXPECT_TRUE(Form1->Timer1->Enabled());
  EXPECT_TRUE(Form1->Timer1->Running());
  EXPECT_EQ(Form1->AfComPort1->ComNumber, 7);
  EXPECT_EQ(Form1->AfComPort1->BaudRate, br9600);
  EXPECT_EQ(Form1->AfComPort1->Stopbits, sbOne);
  EXPECT_FALSE(Form1->AfComPort1->Opened());

  Form1->Show();
  EXPECT_EQ(Form1->ActiveControl(), Form1->bt_stop.get());
  const auto stops = Form1->TabStops();
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(stops[0], Form1->bt_stop.get());
  EXPECT_EQ(stops[1], Form1->Memo1.get());

  // Only the status line follows the window's size.
  Form1->SetClientSize(800, 600);
  EXPECT_EQ(bounds(*Form1->StatusBar1), (std::vector{0, 579, 800, 21}));
  EXPECT_EQ(bounds(*Form1->bt_stop), (std::vector{432, 440, 129, 25}));
  EXPECT_EQ(bounds(*Form1->Memo1), (std::vector{8, 8, 553, 425}));
}

TEST_F(WindowDesign, KeepsTheDesignTextWhenStartUpStopsEarly) {
  testing::internal::CaptureStderr();
  Start({"COM1,9600,N,8,1,Q", "cap.txt"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "handshake Q not supported\n");
  EXPECT_TRUE(app_->Terminated());
  EXPECT_FALSE(Form1->Timer1->Running());
  EXPECT_EQ(Form1->StatusBar1->SimpleText(), "no connection");
  app_->Run();
  EXPECT_FALSE(std::filesystem::exists("cap.txt"));
}

}  // namespace
