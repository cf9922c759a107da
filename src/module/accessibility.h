#pragma once
// The module's accessibility tree: the engine's tree of the screen, spoken in the current
// language and read in its direction, and the notices a host's screen reader needs when it
// changes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sp {
class Engine;
}

namespace stickerplay {

class Accessibility {
 public:
  explicit Accessibility(sp::Engine& engine) : engine_(engine) {}
  std::string TreeJson() const;
  bool Perform(uint32_t id, const std::string& action);
  void SetCallback(std::function<void(const std::string&)> callback);
  // Compares the tree with the one last told and tells what changed; only while a callback
  // listens, so hosts without a screen reader pay nothing.
  void AfterFrame();

 private:
  struct Seen {
    std::string language;
    std::vector<std::string> scenes;
    std::vector<uint32_t> ids;
    std::vector<std::string> labels;
    std::vector<std::string> states;
  };
  Seen Look() const;

  sp::Engine& engine_;
  std::function<void(const std::string&)> callback_;
  Seen last_;
};

}  // namespace stickerplay
