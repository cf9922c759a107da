#pragma once
// stickerhost's own web views, for --web-view-host: it prints every call the module makes on
// them, finishes each page load at once with status 200, and turns the script's `pagemessage`
// and `closeview` into the newest open view's reports, as a phone's browser views would.
#include <stickerplay/module.hpp>

#include <string>
#include <vector>

#include "output.h"

namespace sp::host {

class HostWebViews {
 public:
  HostWebViews(stickerplay::Module& module, Output& output);
  // Closes what is open and hands the module back its in-process views.
  ~HostWebViews();
  HostWebViews(const HostWebViews&) = delete;
  HostWebViews& operator=(const HostWebViews&) = delete;

  // Both false when no view is open.
  bool Message(const std::string& url);
  bool Close();

 private:
  stickerplay::Module& module_;
  Output& output_;
  std::vector<int> open_;  // oldest first
};

}  // namespace sp::host
