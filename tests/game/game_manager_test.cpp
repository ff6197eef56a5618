#include "game/game_manager.h"

#include <gtest/gtest.h>

#include "core/json_impl.h"

namespace tavro {
namespace {

TEST(GameManager, OneLaunchSlotPerInstanceUntilTheGameEnds) {
  GameManager games;
  {
    auto slot = games.Reserve("a");
    ASSERT_TRUE(slot);
    EXPECT_FALSE(games.Reserve("a"));  // a launch of it is under way
    EXPECT_TRUE(games.Reserve("b"));   // other instances are not held up
    EXPECT_TRUE(games.IsRunning("a"));
    EXPECT_FALSE(games.State("a"));  // nothing shows until a game has started
    EXPECT_TRUE(games.List().empty());
  }
  // A launch that failed gives its slot back.
  EXPECT_FALSE(games.IsRunning("a"));
  auto slot = games.Reserve("a");
  ASSERT_TRUE(slot);
  auto moved = std::move(*slot);  // the slot travels with the launch; the moved-from one holds nothing
  slot.reset();
  EXPECT_FALSE(games.Reserve("a"));
  moved.Started(RunningGame{"a", "A", clock::now(), true, 0, false, nullptr, nullptr});
  EXPECT_TRUE(games.State("a")->running);
  EXPECT_FALSE(games.Reserve("a"));  // its game runs

  games.Ended("a", nullptr, 1);
  EXPECT_FALSE(games.IsRunning("a"));
  EXPECT_TRUE(games.State("a")->crashed);
  EXPECT_TRUE(games.Reserve("a"));
}

}  // namespace
}  // namespace tavro
