#include "app/UQuarlen.h"

#include <gtest/gtest.h>

#include "app/UAppServices.h"
#include "app/UExceptions.h"
#include "app/ULog.h"
#include "app/UUIAgent.h"
#include "support/TestSupport.h"

using namespace quarlen;

namespace {

class TRecordingAgent : public THeadlessUIAgent {
 public:
  void Init() override { Calls += "Init;"; }
  void RunGUI() override { Calls += GUIRunning ? "RunGUI(running);" : "RunGUI;"; }
  void ShowError(const std::string& message) override { Calls += "ShowError(" + message + ");"; }
  std::string Calls;
};

std::string AgentCalls() { return static_cast<TRecordingAgent*>(GlobalUIAgent)->Calls; }

int FactoryStandIn;  // the factory class lives elsewhere; only its identity matters here

class Application : public test::HomeTest {
 protected:
  Application() {
    AppServices() = {};
    AppServices().NewUIAgent = [] { return std::make_unique<TRecordingAgent>(); };
    AppServices().NewSessionObjectFactory = [] {
      return std::shared_ptr<TConvertSessionObjectFactory>(
          reinterpret_cast<TConvertSessionObjectFactory*>(&FactoryStandIn), [](auto*) {});
    };
    ProgramParams.clear();
    GUIRunning = false;
  }
  ~Application() override {
    TConvertApp::FreeInstance();
    AppServices() = {};
    ProgramParams.clear();
    GUIRunning = false;
  }
};

}  // namespace

TEST_F(Application, SingletonRules) {
  try {
    TApp::GetInstance();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "TApp not create.");
  }
  try {
    TDataApp::GetDataApp();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "TDataApp not create.");
  }

  TQuarlen* app = TQuarlen::GetInstance();
  EXPECT_EQ(TQuarlen::GetInstance(), app);
  EXPECT_EQ(TApp::GetInstance(), app);
  EXPECT_EQ(TDataApp::GetDataApp(), app);
  EXPECT_EQ(app->Name, "Quarlen");
  EXPECT_EQ(AgentCalls(), "Init;");
  EXPECT_THROW(TQuarlen({}), EAbort);
  EXPECT_EQ(AgentCalls(), "Init;");  // the failed second construction made no agent

  EXPECT_EQ(GlobalSessionObjectFactory,
            reinterpret_cast<TConvertSessionObjectFactory*>(&FactoryStandIn));
  EXPECT_EQ(SourceDBFactory, nullptr);
  EXPECT_EQ(DestDBFactory, nullptr);
  EXPECT_EQ(app->SourceDBType, "");
  EXPECT_EQ(app->GetSourceDBVersion(), 0);
  std::string version = app->GetVersionText();
  EXPECT_EQ(version.rfind("App Arch Version: Linux", 0), 0u) << version;
  EXPECT_NE(version.find("\r\nOS Version: Linux "), std::string::npos) << version;

  TConvertApp::FreeInstance();
  EXPECT_FALSE(TApp::HasInstance());
  EXPECT_EQ(GlobalSessionObjectFactory, nullptr);
  EXPECT_NE(GlobalUIAgent, nullptr);  // the agent outlives the application
}

TEST_F(Application, StartUpFailureIsShownAndAborts) {
  bool managerMade = false;
  AppServices().NewSessionManager = [&](TLogonBatchFileCreator*) {
    managerMade = true;
    throw Exception("no manager");
    return std::shared_ptr<TSessionManager>();
  };
  EXPECT_THROW(TQuarlen::GetInstance(), EAbort);
  EXPECT_TRUE(managerMade);
  EXPECT_EQ(AgentCalls(), "Init;ShowError(no manager);");
  EXPECT_FALSE(TApp::HasInstance());
  EXPECT_EQ(GlobalSessionObjectFactory, nullptr);
  AppServices().NewSessionManager = nullptr;
  TQuarlen::GetInstance();  // a later start is possible again
  EXPECT_TRUE(TApp::HasInstance());
}

TEST_F(Application, CommandLineRun) {
  struct Case {
    const char* name;
    std::function<int(const TCmdLineRun&)> runner;
    int status;
  } cases[] = {
      {"status passed on", [](const TCmdLineRun& run) { return run.Params.size() == 2 ? 0 : 7; },
       0},
      {"failure", [](const TCmdLineRun&) { return ExitFailed; }, ExitFailed},
      {"escaping exception", [](const TCmdLineRun&) -> int { throw Exception("boom"); },
       ExitFailed},
      {"no processor", nullptr, ExitNothingToRun},
  };
  for (const Case& c : cases) {
    AppServices().RunCmdLine = c.runner;
    ProgramParams = {"session=a.qcs", "bare"};
    MaxProgressStep = 1;
    TDebugHelper::Clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(TQuarlen::GetInstance()->Run(), c.status) << c.name;
    std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(TApp::HasInstance()) << c.name;  // the run frees the application
    EXPECT_FALSE(GUIRunning);
    EXPECT_EQ(MaxProgressStep, 10000);
    std::string log = TDebugHelper::GetLogText();
    EXPECT_NE(log.find("[debug]\tStart Quarlen\r\n"), std::string::npos) << c.name;
    EXPECT_EQ(AgentCalls(), "Init;") << c.name;
    if (std::string(c.name) == "escaping exception") {
      EXPECT_NE(log.find("[debug]\tboom\r\n"), std::string::npos);
      EXPECT_EQ(stderrText, "boom\n");
    }
  }
}

TEST_F(Application, GUIModeWithoutParameters) {
  EXPECT_EQ(TQuarlen::GetInstance()->Run(), ExitSuccess);
  EXPECT_EQ(AgentCalls(), "Init;RunGUI(running);");
  EXPECT_TRUE(GUIRunning);
  EXPECT_FALSE(TApp::HasInstance());
}
