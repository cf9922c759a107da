/*
 * Works the web view panels through the host functions a module would call, then checks the
 * reports, visibility and geometry that come back. The clock is a plain number in the fixture, and
 * Tick is given later times, so a six-second clip ends without any waiting. Clip lengths come from
 * the samples folder in the source tree, so those pages must be present.
 */
#include "web_view_panels.h"

#include <gtest/gtest.h>

namespace sp::desktop {
namespace {

class Reports : public WebViewReports {
 public:
  void PageFinished(int view, int status, const std::string& url) override {
    said.push_back("finished " + std::to_string(view) + " " + std::to_string(status) + " " + url);
  }
  void Message(int view, const std::string& url) override {
    said.push_back("message " + std::to_string(view) + " " + url);
  }
  void Closed(int view) override { said.push_back("closed " + std::to_string(view)); }
  std::vector<std::string> said;
};

class PanelsTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared: the panels need the reports, and the host is
  // made from the panels.
  PanelsTest()
      : panels(reports, {SP_SOURCE_DIR "/samples", 540, 960, 1080, 1920},
               [](const std::string&) {}),
        host(panels.Host([this] { return now; })) {}
  Reports reports;
  WebViewPanels panels;
  stickerplay::WebViewHost host;
  double now = 100;
};

TEST_F(PanelsTest, AVideoPageEndsAfterItsClipAndThePanelSitsWhereTheModulePlacedIt) {
  const std::string video = "http://127.0.0.1:8080/scanner/videos/goal.html";
  host.create(1);
  host.load(1, video);
  host.place(1, 30, 240, 1020, 1280);
  // Creating, loading and placing a view does not make it visible; only show does.
  EXPECT_FALSE(panels.AnyVisible());
  host.show(1);
  ASSERT_TRUE(panels.AnyVisible());
  const Rect p = panels.Panel(panels.views().front());  // half the screen's pixels
  EXPECT_FLOAT_EQ(p.x, 15);
  EXPECT_FLOAT_EQ(p.y, 120);
  EXPECT_FLOAT_EQ(p.width, 510);
  EXPECT_FLOAT_EQ(p.height, 640);
  // Just before the clip ends, the page load is the only thing reported.
  panels.Tick(now + 5.9);
  EXPECT_EQ(reports.said, std::vector<std::string>{"finished 1 200 " + video});
  panels.Tick(now + 6.0);  // the sample clip is six seconds long
  panels.Tick(now + 7.0);  // and ends once
  EXPECT_EQ(reports.said.back(), "message 1 uniwebview://video_ended");
  EXPECT_EQ(reports.said.size(), 2u);
}

TEST_F(PanelsTest, TheCloseButtonReportsTheUsersClose) {
  host.create(4);
  host.place(4, 0, 0, 1080, 1920);
  host.show(4);
  const Rect c = panels.CloseButton(panels.views().front());
  // Two units left of the button misses it, and the same distance inside hits it.
  EXPECT_FALSE(panels.Click(c.x - 2, c.y + 2));
  EXPECT_TRUE(panels.Click(c.x + 2, c.y + 2));
  EXPECT_EQ(reports.said, std::vector<std::string>{"closed 4"});
  host.destroy(4);
  // With the view destroyed, the same spot no longer reacts and there is nothing left to close.
  EXPECT_FALSE(panels.Click(c.x + 2, c.y + 2));
  EXPECT_FALSE(panels.Close());
}

TEST_F(PanelsTest, OnlySamplePagesBelowTheFolderHaveAClipLength) {
  // The server name and port play no part; the path decides. A page outside the videos folder, a
  // path climbing out of the samples, a missing file and text that is no address each give no
  // length.
  EXPECT_EQ(panels.ClipLength("http://h:1/scanner/videos/save.html"), 6.0);
  EXPECT_EQ(panels.ClipLength("http://h:1/scanner/pages/history.html"), std::nullopt);
  EXPECT_EQ(panels.ClipLength("http://h:1/scanner/videos/../../../etc/passwd"), std::nullopt);
  EXPECT_EQ(panels.ClipLength("http://h:1/scanner/videos/missing.html"), std::nullopt);
  EXPECT_EQ(panels.ClipLength("not a url"), std::nullopt);
}

}  // namespace
}  // namespace sp::desktop
