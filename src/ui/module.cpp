/*
 * Adds the "music" and "ui" keys to the app's state from the views' helpers.
 */
#include "ui/module.h"

#include "core/json_impl.h"
#include "ui/views.h"

namespace tavro::ui {

void UiModule::addState(App& app, const api::Request&, Json& state) {
  state["music"] = musicState(app);
  state["ui"] = uiState(app);
}

}  // namespace tavro::ui
