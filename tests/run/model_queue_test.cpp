// The queue of an ensemble's models: each number handed once, never past K,
// and the coarse restraints held by the queue only for models not yet
// handed, so that the last model holding them frees them.
#include "run/model_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

ModelRestraints two_bead_restraints() {
  const Matrix zeros(2, std::vector<double>(2, 0.0));
  return make_restraints(2, zeros, zeros, 0, ContactData{0, {}}, 2.0, CostSettings{});
}

TEST(ModelQueue, HandsEachModelOnceAndTheLastTakesTheQueuesHold) {
  ModelRestraints run = two_bead_restraints();
  const std::weak_ptr<const CoarseRestraints> coarse = run.coarse;
  ModelQueue queue(3, std::move(run));
  std::vector<ModelRestraints> models(3);
  for (int expected = 1; expected <= 3; ++expected) {
    int number = 0;
    ASSERT_TRUE(queue.take(number, models[static_cast<std::size_t>(expected - 1)]));
    EXPECT_EQ(number, expected);
  }
  // Three models hold them; the queue no longer does.
  EXPECT_EQ(coarse.use_count(), 3);
  int number = 0;
  ModelRestraints none;
  EXPECT_FALSE(queue.take(number, none));
  EXPECT_EQ(none.coarse, nullptr);
  for (ModelRestraints& model : models) model.coarse.reset();
  EXPECT_TRUE(coarse.expired());
  EXPECT_NE(models[0].shared, nullptr);  // the shared restraints stay with every model
}

TEST(ModelQueue, AStoppedQueueHandsNoMoreAndDropsItsHold) {
  ModelRestraints run = two_bead_restraints();
  const std::weak_ptr<const CoarseRestraints> coarse = run.coarse;
  ModelQueue queue(5, std::move(run));
  int number = 0;
  ModelRestraints first;
  ASSERT_TRUE(queue.take(number, first));
  queue.stop();
  ModelRestraints next;
  EXPECT_FALSE(queue.take(number, next));
  EXPECT_EQ(coarse.use_count(), 1);  // the model begun, alone
}

}  // namespace
