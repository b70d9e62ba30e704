/*
 * Checks the registry's dispatch, its repeated and late initialisation, and its end. Two small
 * families, Femo and Hota, write what happens to them into a shared trace, which the tests compare
 * with the expected order. The fixture's tests work on the one singleton registry, whose managers
 * outlive each test, while the last test uses a registry of its own. Requests go either through
 * the host's data manager, which needs the observer registered, or straight to OnRequest, which
 * does not.
 */
#include "datacom/core/business_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datacom/core/host_testing.h"

namespace {

using datacom_testing::TestHost;

QZBusinessManager* Registry() {
    return QZSingleton<QZBusinessManager>::GetInstance();
}

// Shared by the families and the tests, and built on first use.
std::vector<std::string>& Trace() {
    static std::vector<std::string> trace;
    return trace;
}

// A family that binds one id and names one synchronous request.
class Family : public QZBusinessObject {
public:
    Family(std::string name, int id) : name_(std::move(name)), id_(id) {}
    void Init() override {
        Trace().push_back("init " + name_);
        // The lambda keeps a bare `this`. That holds because the registry owns the family and
        // UnInitialize does not destroy it.
        AddRequestHandler(id_, [this](QzRequest*) { Trace().push_back("handle " + name_); });
        // Femo becomes "QZFemoRequest", the name the tests later ask the data manager for.
        Registry()->RegisterSyncRequest("QZ" + name_ + "Request",
                                        [](std::shared_ptr<QZAsyncMessage>) { return true; });
    }
    void UnInit() override { Trace().push_back("uninit " + name_); }

private:
    std::string name_;
    int id_;
};

struct RegistryTest : ::testing::Test {
    // Runs once for the whole suite, so the tests share the same two family objects.
    static void SetUpTestSuite() {
        // Slot order, not installation order, is the order of initialisation.
        QZBusinessManager::InstallManager(QZBusinessManager::Slot_HOTA,
                                          std::make_unique<Family>("Hota", 50064));
        QZBusinessManager::InstallManager(QZBusinessManager::Slot_FEMO,
                                          std::make_unique<Family>("Femo", 50001));
    }
    // The trace lives on between tests, so entries of an earlier test must go first.
    void SetUp() override { Trace().clear(); }
};

TEST_F(RegistryTest, InitialisesFamiliesInSlotOrderAndDispatchesTheirIds) {
    TestHost host;
    Registry()->Initialize();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"init Femo", "init Hota"}));

    Trace().clear();
    QzRequest request = host.Request(50064);
    EXPECT_TRUE(host.mgr()->SendDataRequest(&request));
    EXPECT_EQ(Trace(), std::vector<std::string>{"handle Hota"});

    // 50041 is the gap in the request ids between 50040 and 50042, and 12345 lies outside their
    // range. Neither has a handler, so the data manager reports both as not taken.
    for (int id : {50041, 12345}) {
        request.requestId = id;
        EXPECT_FALSE(host.mgr()->SendDataRequest(&request)) << id;
    }
}

TEST_F(RegistryTest, HandlersReplaceAndEmptyOnesCountAsMissing) {
    TestHost host;
    Registry()->Initialize();
    QzRequest request = host.Request(50064);
    int second = 0;
    Registry()->RegisterRequestHandler(50064, [&](QzRequest*) { ++second; });
    EXPECT_TRUE(Registry()->OnRequest(&request));
    EXPECT_EQ(second, 1);
    // The id stays in the map with an empty handler. This also drops the lambda that refers to the
    // local `second` before that variable ends.
    Registry()->RegisterRequestHandler(50064, RequestHandler());
    EXPECT_FALSE(Registry()->OnRequest(&request));
    EXPECT_FALSE(Registry()->OnRequest(nullptr));
}

TEST_F(RegistryTest, RepeatedInitialisationRegistersOnce) {
    TestHost host;
    Registry()->Initialize();
    Registry()->Initialize();
    // Both Init rounds are wiped from the trace, so that it shows only the dispatch: one request
    // must leave one entry.
    Trace().clear();
    QzRequest request = host.Request(50001);
    EXPECT_TRUE(host.mgr()->SendDataRequest(&request));
    EXPECT_EQ(Trace(), std::vector<std::string>{"handle Femo"});
    EXPECT_TRUE(host.mgr()->AskSyncNotification("QZFemoRequest", nullptr));
}

TEST_F(RegistryTest, ALaterInitialisationRegistersWhatAnEarlierCouldNot) {
    {
        // A host without a data manager: there is nothing to observe, yet the families still bind
        // their handlers.
        TestHost withoutDataMgr(false);
        Registry()->Initialize();  // families still initialise
        EXPECT_EQ(Trace().size(), 2u);
        QzRequest request = withoutDataMgr.Request(50001);
        // Called directly, the registry answers although no data manager knows it.
        EXPECT_TRUE(Registry()->OnRequest(&request));
    }
    TestHost host;
    QzRequest request = host.Request(50001);
    // The new host has a data manager, but nothing is registered with it until Initialize runs
    // again.
    EXPECT_FALSE(host.mgr()->SendDataRequest(&request));
    EXPECT_FALSE(host.mgr()->AskSyncNotification("QZHotaRequest", nullptr));
    Registry()->Initialize();
    EXPECT_TRUE(host.mgr()->SendDataRequest(&request));
    EXPECT_TRUE(host.mgr()->AskSyncNotification("QZHotaRequest", nullptr));
}

TEST_F(RegistryTest, UnInitializeEndsEveryRoadIn) {
    TestHost host;
    Registry()->Initialize();
    Registry()->UnInitialize();
    // UnInit follows slot order too, not the reverse of Init.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"init Femo", "init Hota", "uninit Femo", "uninit Hota"}));
    QzRequest request = host.Request(50001);
    EXPECT_FALSE(Registry()->OnRequest(&request));
    EXPECT_FALSE(host.mgr()->SendDataRequest(&request));
    EXPECT_FALSE(host.mgr()->AskSyncNotification("QZFemoRequest", nullptr));
    // The managers stay for answers still in flight; a new initialisation takes them up again.
    EXPECT_NE(Registry()->Manager(QZBusinessManager::Slot_FEMO), nullptr);
    // UnInitialize cleared the handlers, so the request below succeeds only because Init bound
    // them again.
    Registry()->Initialize();
    EXPECT_TRUE(host.mgr()->SendDataRequest(&request));
}

}  // namespace

namespace {

// Uses a local registry, because the singleton's destructor would not run within a test. It is
// declared inside the host's scope, so the data manager is still there when the destructor
// unregisters.
TEST(RegistryLifetime, AGoneRegistryIsNoLongerObserved) {
    TestHost host;
    {
        QZBusinessManager registry;
        registry.Initialize();
        registry.RegisterRequestHandler(50062, [](QzRequest*) {});
        QzRequest request = host.Request(50062);
        EXPECT_TRUE(host.mgr()->SendDataRequest(&request));
    }  // destroyed without UnInitialize, as at an unload
    QzRequest request = host.Request(50062);
    EXPECT_FALSE(host.mgr()->SendDataRequest(&request));
}

}  // namespace
