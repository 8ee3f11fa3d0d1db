// The graph's events reach the owner on the owner's thread through the Qt event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>

#include "test_filters.h"

namespace {

using namespace std::chrono_literals;

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "graph_events_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

struct Chain {
    pt::ComPtr<pt::FilterGraph> graph = pt::FilterGraph::create();
    pt::ComPtr<test::TestSource> source = pt::make<test::TestSource>(20);
    pt::ComPtr<test::TestRenderer> renderer = pt::make<test::TestRenderer>();
    Chain() {
        graph->addFilter(source.get(), u"Source");
        graph->addFilter(renderer.get(), u"Renderer");
        graph->setSyncSource(nullptr);
        EXPECT_EQ(graph->renderStream(source.get(), renderer.get()), S_OK);
    }
};

TEST(Events, CompletionIsDeliveredOnTheOwnersThread) {
    app();
    Chain c;
    QObject owner;
    std::vector<int32_t> codes;
    std::vector<Qt::HANDLE> threads;
    bool done = false;
    QEventLoop loop;
    c.graph->setNotifyReceiver(&owner, [&] {
        threads.push_back(QThread::currentThreadId());
        // Drain without waiting, as an event window would.
        pt::GraphEvent e;
        while (c.graph->getEvent(&e, 0) == S_OK) {
            codes.push_back(e.code);
            if (e.code == EC_COMPLETE) {
                c.graph->stop(); // the owner may stop the graph from inside the notification
                done = true;
                loop.quit();
            }
        }
    });
    ASSERT_EQ(c.graph->run(), S_OK);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // only against a hang
    if (!done)
        loop.exec();
    ASSERT_TRUE(done);
    EXPECT_EQ(codes, std::vector<int32_t>{EC_COMPLETE});
    for (Qt::HANDLE t : threads)
        EXPECT_EQ(t, QThread::currentThreadId());
    EXPECT_EQ(c.graph->state(), pt::FilterState::Stopped);
    EXPECT_EQ(c.renderer->samples(), 20);
    c.graph->setNotifyReceiver(nullptr, {});
}

TEST(Events, NoCallAfterTheReceiverIsSwitchedOff) {
    app();
    Chain c;
    QObject owner;
    int calls = 0;
    // An event from another thread: once notifyEvent has returned there, its call is queued in this
    // thread's event loop. Left on, the receiver is called once; switched off first, never.
    for (const bool switchOff : {false, true}) {
        SCOPED_TRACE(switchOff);
        calls = 0;
        c.graph->setNotifyReceiver(&owner, [&] { ++calls; });
        std::thread streaming([&] { c.graph->notifyEvent(EC_USERABORT, 0, 0); });
        streaming.join();
        if (switchOff)
            c.graph->setNotifyReceiver(nullptr, {});
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, switchOff ? 0 : 1);
        pt::GraphEvent e;
        EXPECT_EQ(c.graph->getEvent(&e, 0), S_OK); // the event itself is still there
        EXPECT_EQ(e.code, EC_USERABORT);
    }
}

TEST(Events, AGraphDestroyedWithACallPendingIsHarmless) {
    app();
    QObject owner;
    int calls = 0;
    {
        Chain c;
        c.graph->setNotifyReceiver(&owner, [&] { ++calls; });
        ASSERT_EQ(c.graph->run(), S_OK);
        ASSERT_TRUE(test::waitEvent(c.graph.get(), EC_COMPLETE));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

} // namespace
