#pragma once
// The contract between the application spine and a feature module. A module owns its state
// (caches, managers, sign-in progress) per App, so two Apps in one process share nothing; it
// registers its routes, adds its keys to the state snapshot, tells the idle rule whether it
// is busy and stops its work at quit. Modules are composed in app/modules.cpp.
#include "core/json.h"

namespace tavro {

struct App;
namespace api {
class Router;
struct Request;
}  // namespace api

class Module {
 public:
  virtual ~Module() = default;

  virtual void registerRoutes(api::Router& r, App& app) = 0;
  // Fills this module's keys of GET /api/state; the frame fixes their order.
  virtual void addState(App&, const api::Request&, Json&) {}
  // True while the module's work must keep the launcher from ending by idleness.
  virtual bool busy() const { return false; }
  // Called once at quit, modules in reverse order; returns when the module's own threads
  // have ended (games the user started keep running).
  virtual void stop() {}
};

}  // namespace tavro
