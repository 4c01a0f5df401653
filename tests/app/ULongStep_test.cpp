#include "app/ULongStep.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/UAppGlobals.h"
#include "app/UUIAgent.h"

using namespace quarlen;

namespace {

// Counts the times the interface got its events, and may press Stop while it has them.
class TCountingAgent : public THeadlessUIAgent {
 public:
  void ProcessMessages() override {
    ++Pumps;
    if (OnPump) OnPump();
  }
  int Pumps = 0;
  std::function<void()> OnPump;
};

class LongStep : public ::testing::Test {
 protected:
  LongStep() : old(GlobalUIAgent) { GlobalUIAgent = &agent; }
  ~LongStep() override {
    GlobalUIAgent = old;
    SetLongStepDisplay(nullptr);
  }
  // True when KeepResponsive ended the step.
  static bool Ends() {
    try {
      KeepResponsive();
      return false;
    } catch (const EStepStopped&) {
      return true;
    }
  }
  TCountingAgent agent;
  TUIAgent* old;
};

TEST_F(LongStep, AStopEndsOnlyAStepThatRunsWhenItComes) {
  RequestStepStop();  // an earlier run's stop
  EXPECT_FALSE(Ends()) << "outside a step nothing happens";
  {
    TLongStep step("Saving a");
    EXPECT_FALSE(Ends()) << "a stop from before the step does not end it";
    RequestStepStop();
    EXPECT_TRUE(Ends());
    EXPECT_TRUE(Ends()) << "every later check ends it too";
  }
  EXPECT_FALSE(Ends());
  TLongStep next("Saving b");
  EXPECT_FALSE(Ends()) << "the next step starts clean";
}

TEST_F(LongStep, TheDisplayNamesTheOuterStepAndTheWindowAnswersAtOnce) {
  std::vector<std::string> shown;
  SetLongStepDisplay([&](const std::string& name) { shown.push_back(name + "@" + std::to_string(agent.Pumps)); });
  {
    TLongStep outer("Saving out.xlsx ...");
    EXPECT_EQ(agent.Pumps, 1) << "the step is seen before its work begins";
    TLongStep inner("inner");
    // A stop pressed while the window answers ends the step in the same check.
    agent.OnPump = [] { RequestStepStop(); };
    while (!Ends()) ASSERT_EQ(agent.Pumps, 1) << "the window answers at most every tenth of a second";
    EXPECT_EQ(agent.Pumps, 2);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Saving out.xlsx ...@0", "@2"}));
}

// Once a step has written its target, a stop no longer ends it: it finishes what follows the
// writing. The run learns which target that was, and the next step starts clean.
TEST_F(LongStep, AStepThatWroteItsTargetFinishes) {
  {
    TLongStep step("Saving t.csv ...");
    NoteTargetWritten("t.csv");
    RequestStepStop();
    EXPECT_FALSE(Ends());
  }
  EXPECT_EQ(WrittenTarget(), "t.csv");
  ForgetWrittenTarget();
  EXPECT_EQ(WrittenTarget(), "");
  TLongStep next("Saving u.csv ...");
  RequestStepStop();
  EXPECT_TRUE(Ends());
}

}  // namespace
