#include "engine/net/http_service.h"

#include <stdexcept>

#include "engine/core/engine.h"

namespace sp {
namespace {
HttpSettings SettingsOf(const Engine& engine) {
  HttpSettings settings;
  settings.caBundle = engine.settings().caBundle;
  return settings;
}
}  // namespace

HttpService::HttpService(Engine& engine) : client_(SettingsOf(engine)) {
  // The engine drops its hooks before its services, so the pump never outlives the client.
  engine.AddHook(Engine::Phase::Input, [this] { client_.Pump(); });
  // Transfers move along in the frames' pumps, so a request under way keeps them coming.
  engine.AddFrameNeed("HttpService",
                      [this] { return client_.Pending() > 0 ? 0 : Engine::kNoFrame; });
}

WaitUntil Await(HttpRequestPtr request) {
  if (!request) throw std::invalid_argument("Await: no request");
  return WaitUntil{[request] { return request->isDone(); }};
}

}  // namespace sp
