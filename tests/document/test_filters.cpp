// Filters on a workspace: names and settings paths from class info, the applicability checks,
// installing, replacing and moving filters between workspaces, the deferred removal request, the
// removal that a commit asks for, the deferred timer and the worker bound to the connection.

#include "document_test_support.h"

#include "document_ui/ThreadFilterUI.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTranslator>

using namespace DocTest;
using Orvex::Document::Filters::ThreadFilterUI;

namespace Orvex::Document::Filters {

// Test filter whose job never has work, so the tests exercise only the connection, timer,
// notification and progress bar handling around it. The filter name carries a suffix starting at
// {TC}, which GetFilterName is expected to leave out.
class Sharpen : public ThreadFilterUI
{
    Q_OBJECT
    Q_CLASSINFO("FilterName", "Sharpen{TC}DocumentFilters")
    Q_CLASSINFO("FilterIcon", "filters/sharpen")
    Q_CLASSINFO("FilterDescription", "Makes edges crisper")

public:
    Sharpen() : ThreadFilterUI(1) {}
    // The worker is stopped here, in the most derived destructor, because it works through the
    // virtual job methods: once this body has ended, the overrides of this class can no longer be
    // reached.
    ~Sharpen() override { StopThread(); }
    void AcceptJob(const void*) override {}
    bool HasWork() override { return false; }
    void DoWork() override {}
    // Counts the call, then hands on to the base class, whose own connecting must still take
    // place: InstallingReplacingAndMoving expects a worker thread right after SetFilter.
    void OnConnectWorkSpace() override
    {
        ++connects;
        ThreadFilterUI::OnConnectWorkSpace();
    }
    void OnDisconnectWorkSpace() override
    {
        ++disconnects;
        ThreadFilterUI::OnDisconnectWorkSpace();
    }
    void OnDeferredTimer() override { ++timerCalls; }
    // Bits are gathered with OR, so a notification stays visible however many others follow it
    // before the test looks.
    void OnWorkSpaceChanges(unsigned changes) override { seen |= changes; }
    int connects = 0, disconnects = 0, timerCalls = 0;
    unsigned seen = 0;
};

// Its class info name is not the one shown: NamesAndPaths sets a dynamic property on the object,
// and GetFilterName must then return that text.
class HostFilter : public WorkSpaceFilter
{
    Q_OBJECT
    Q_CLASSINFO("FilterName", "PhotoshopFilter")
};

} // namespace Orvex::Document::Filters

// Has no class info and sits outside any namespace, so its short name equals its full class name
// and its icon comes back empty.
class PlainFilter : public Orvex::Document::WorkSpaceFilter
{
    Q_OBJECT
};

namespace {

using Orvex::Document::Filters::HostFilter;
using Orvex::Document::Filters::Sharpen;

// Polls cond while running the event loop, without which no timer or queued call would be
// delivered. The condition is read once more at the end, so one that comes true in the last round
// still counts; it is called repeatedly and must not change anything. False means that ms ran out.
template <class Cond>
bool waitFor(Cond cond, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    return cond();
}

// The short name is what follows the last "::" of the class name, and the settings path is that
// name behind a fixed prefix: Orvex::Document::Filters::Sharpen gives Sharpen and then
// Filters/Parameters/Sharpen.
TEST(Filters, NamesAndPaths)
{
    ensureApp();
    WorkSpaceFilter::ptr_t s(new Sharpen());
    EXPECT_EQ(s->GetClassName(), "Orvex::Document::Filters::Sharpen");
    EXPECT_EQ(s->GetShortName(), "Sharpen");
    EXPECT_EQ(s->GetSettingsPath(), "Filters/Parameters/Sharpen");
    EXPECT_EQ(s->GetFilterName(), "Sharpen");
    EXPECT_EQ(s->GetFilterIcon(), "filters/sharpen");
    EXPECT_EQ(s->GetFilterDescription(), "Makes edges crisper");
    WorkSpaceFilter::ptr_t plain(new PlainFilter());
    EXPECT_EQ(plain->GetShortName(), "PlainFilter");
    EXPECT_EQ(plain->GetSettingsPath(), "Filters/Parameters/PlainFilter");
    EXPECT_EQ(plain->GetFilterIcon(), "");
    WorkSpaceFilter::ptr_t host(new HostFilter());
    host->setProperty("PhotoshopFilterName", "Unsharp Mask");
    EXPECT_EQ(host->GetFilterName(), "Unsharp Mask");
}

// The steps build on one another: each relies on the selection and the document that the previous
// one left. An empty message means that the filter can be applied.
TEST(Filters, ApplicabilityChecks)
{
    ensureApp();
    WorkSpace::ptr_t ws(new WorkSpace(3, 1));
    install(*ws, makeDocument(64, 64, 2));
    Sharpen f;
    EXPECT_EQ(f.CheckApplicable(nullptr), "Work Space not defined");
    struct Case
    {
        std::vector<uint32_t> ids;
        const char* message;
    };
    // An id of 0 on its own is answered like a selection of two layers. The accepted case comes
    // last because the checks below need layer 1 to stay selected.
    const Case cases[] = {{{}, "No layer selected"},
                          {{0}, "More than one layer selected"},
                          {{1, 2}, "More than one layer selected"},
                          {{1}, ""}};
    for (const Case& c : cases) {
        ActiveLayers a;
        a.layerIds = c.ids;
        ws->SelectLayers(a);
        EXPECT_EQ(f.CheckApplicable(ws.get()), c.message);
    }
    ws->BeginTransaction("x", "", TransactionSingleCommand);
    // Layer 1 was accepted just before, so this refusal comes from the open transaction alone.
    EXPECT_EQ(f.CheckApplicable(ws.get()), "Work Space in transaction");
    // One transaction prepares two refusals: layer 1, still selected, is now hidden, and layer 2
    // is locked for the selection that follows.
    ws->EditLayer(1)->SetVisible(false);
    ws->EditLayer(2)->SetLocks(Layer::LockAll);
    ws->CommitTransaction();
    EXPECT_EQ(f.CheckApplicable(ws.get()), "Layer inaccessible");
    ActiveLayers two;
    two.layerIds = {2};
    ws->SelectLayers(two);
    EXPECT_EQ(f.CheckApplicable(ws.get()), "All layer data locked");
    ws->BeginTransaction("group", "", TransactionSingleCommand);
    Layer::ptr_t g(new LayerGroup());
    g->SetChannels(0x201C);
    // The id that AddLayer returns is kept, since the group can only be selected by it after the
    // commit.
    const uint32_t gid = ws->DetachDocument()->AddLayer(g, 0, 0, 0);
    ws->CommitTransaction();
    ActiveLayers group;
    group.layerIds = {gid};
    ws->SelectLayers(group);
    EXPECT_EQ(f.CheckApplicable(ws.get()), "Layer data has non-raster type");
    // The group that Sharpen has just refused is still selected, so an empty message here shows
    // that the constructor argument decides whether layers are looked at.
    struct Untyped : ThreadFilterUI
    {
        Untyped() : ThreadFilterUI(9) {}
        void AcceptJob(const void*) override {}
        bool HasWork() override { return false; }
        void DoWork() override {}
    } untyped;
    EXPECT_EQ(untyped.CheckApplicable(ws.get()), "") << "type 9 checks no layer";
}

// Marks every text looked up in the filters' context, so a test sees which context a message used.
class FiltersContextMarker : public QTranslator
{
public:
    // "No layer selected" becomes "[No layer selected]" in the DocumentFilters context. For any
    // other context the null string tells Qt that there is no translation, and the source text is
    // used.
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override
    {
        return QByteArray(context) == "DocumentFilters" ? "[" + QString::fromUtf8(source) + "]" : QString();
    }
    // With no file loaded the base class would report itself empty, although this translator does
    // have texts to give.
    bool isEmpty() const override { return false; }
};

TEST(Filters, ApplicabilityMessagesAreTranslatedInTheFiltersContext)
{
    ensureApp();
    FiltersContextMarker marker;
    QCoreApplication::installTranslator(&marker);
    WorkSpace::ptr_t ws(new WorkSpace(3, 1));
    install(*ws, makeDocument(64, 64, 2));
    Sharpen f;
    EXPECT_EQ(f.CheckApplicable(nullptr), "[Work Space not defined]");
    ws->SelectLayers(ActiveLayers());
    EXPECT_EQ(f.CheckApplicable(ws.get()), "[No layer selected]");
    ActiveLayers two;
    two.layerIds = {1, 2};
    ws->SelectLayers(two);
    EXPECT_EQ(f.CheckApplicable(ws.get()), "[More than one layer selected]");
    // The translator applies to the whole application, and other tests compare unmarked messages.
    // The checks above are EXPECT, which carry on after a failure, so this line is still reached.
    QCoreApplication::removeTranslator(&marker);
}

// The test's own reference keeps the filter alive after the last SetFilter(nullptr), so its
// counters and thread can still be read.
TEST(Filters, InstallingReplacingAndMoving)
{
    ensureApp();
    WorkSpace::ptr_t a(new WorkSpace(3, 1)), b(new WorkSpace(3, 1));
    install(*a, makeDocument(64, 64, 1));
    install(*b, makeDocument(64, 64, 1));
    RefPtr<Sharpen> f(new Sharpen());
    a->SetFilter(f);
    EXPECT_EQ(f->GetWorkSpace(), a.get());
    EXPECT_EQ(f->connects, 1);
    EXPECT_TRUE(f->Thread()) << "the worker exists while connected";
    EXPECT_FALSE(f->IsEnabled());
    a->SetFilter(f);  // the current one: nothing
    EXPECT_EQ(f->connects, 1);
    b->SetFilter(f);  // moves it
    // A move is one disconnect from the old workspace and one connect to the new one, which leaves
    // the old one without a filter.
    EXPECT_FALSE(a->GetFilter());
    EXPECT_EQ(f->GetWorkSpace(), b.get());
    EXPECT_EQ(f->disconnects, 1);
    EXPECT_EQ(f->connects, 2);
    b->SetFilter(nullptr);
    EXPECT_EQ(f->GetWorkSpace(), nullptr);
    EXPECT_EQ(f->disconnects, 2);
    // Whether the thread object is gone or merely finished is left open; it must not be running.
    EXPECT_FALSE(f->Thread() && f->Thread()->isRunning());
}

TEST(Filters, RemovalRequestsAndOutcome)
{
    ensureApp();
    WorkSpace::ptr_t ws(new WorkSpace(3, 1));
    install(*ws, makeDocument(64, 64, 1));
    QSignalSpy changes(ws.get(), &WorkSpace::WorkSpaceChanges);
    ws->RequestRemoveFilter(3);  // no filter: nothing
    // Invoked by name, this covers a removal that comes due when no filter is installed.
    QMetaObject::invokeMethod(ws.get(), "EmitRemoveFilter", Q_ARG(int, 3));
    drainEvents();
    EXPECT_EQ(changes.count(), 0);

    RefPtr<Sharpen> f(new Sharpen());
    ws->SetFilter(f);
    ws->RequestRemoveFilter(7);
    // Two requests before the events run give a single signal, and the first value wins: 7 |
    // 0x80000 is 0x80007, and the 9 is dropped.
    ws->RequestRemoveFilter(9);
    EXPECT_EQ(changes.count(), 0) << "the request is deferred";
    drainEvents();
    ASSERT_EQ(changes.count(), 1);
    // takeFirst also empties the spy, so the next part counts from zero.
    EXPECT_EQ(changes.takeFirst().at(0).toInt(), 7 | 0x80000);
    EXPECT_EQ(ws->FilterOutcome(), 7);

    // A commit with a filter in the root asks for the filter's removal.
    RefPtr<Sharpen> g(new Sharpen());
    ws->SetFilter(g);
    ws->BeginTransaction("Sharpen", g->GetFilterIcon(), TransactionSingleCommand);
    ws->EditLayer(1)->SetName("sharpened");
    ws->CommitTransaction();
    // Signals sent during the commit itself are discarded here, so the count below covers only
    // what was deferred to the event loop.
    changes.clear();
    drainEvents();
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.takeFirst().at(0).toInt(), 0x10000 | 0x80000);
    // The outcome is stored without the 0x80000 bit that the signal adds, just as 7 was above.
    EXPECT_EQ(ws->FilterOutcome(), 0x10000);

    // Inside an isolation group the filter stays; leaving the group moves the position to
    // another node, which the filter is told and which settles the outcome.
    RefPtr<Sharpen> h(new Sharpen());
    ws->SetFilter(h);
    const int group = ws->CreateIsolationGroup("Sharpen", "", "Orvex::Document::Filters::Sharpen", 4);
    // Checked before any events are drained, so the filter must have been told within the call
    // that created the group.
    EXPECT_TRUE(h->seen & 0x40000);
    ws->BeginTransaction("stroke", "", TransactionSingleCommand);
    ws->EditLayer(1)->SetName("stroke");
    ws->CommitTransaction();
    changes.clear();
    drainEvents();
    EXPECT_EQ(changes.count(), 0) << "no removal inside a named group";
    ws->EndIsolationGroup(group, true, false);
    EXPECT_EQ(ws->FilterOutcome(), 1);
}

// Three requests while one is pending must lead to one call. The filter needs no workspace for
// this part.
TEST(Filters, DeferredTimerCollapsesRequests)
{
    ensureApp();
    RefPtr<Sharpen> f(new Sharpen());
    f->StartDeferredTimer();
    f->StartDeferredTimer();
    f->StartDeferredTimer();
    EXPECT_TRUE(f->DeferredTimerPending());
    ASSERT_TRUE(waitFor([&] { return f->timerCalls > 0; }));
    // no second call: a timer per request or one left repeating would be due within the 200 ms
    // period (and its 5 % coarse slack) after the first
    QThread::msleep(250);
    // msleep runs no events, so a second timer that came due meanwhile would fire in this pass and
    // raise the count to 2.
    QCoreApplication::processEvents();
    EXPECT_EQ(f->timerCalls, 1);
    // The test runs no events between this start and the two stops, so the pending state has to be
    // ended by Stop and not by the timer firing.
    f->StartDeferredTimer();
    WorkSpace::ptr_t ws(new WorkSpace(3, 1));
    ws->SetFilter(f);
    f->Stop(true);
    f->Stop(false);  // kills the pending timer
    EXPECT_FALSE(f->DeferredTimerPending());
    EXPECT_TRUE(f->progress().IsCanceled());
    ws->SetFilter(nullptr);
}

// A shown progress bar polls the filter's progress record; the filter hands the bar to deferred
// deletion, so the bar may still be there, and its timer due, once the filter and its record are
// gone. From then on it must neither poll nor hold the record.
TEST(Filters, ARetiredProgressBarLetsTheFiltersRecordGo)
{
    ensureApp();
    struct Case
    {
        const char* name;
        bool detachWindowFirst;
    };
    const Case cases[] = {{"filter destroyed", false}, {"window detached, then filter destroyed", true}};
    for (const Case& c : cases) {
        RefPtr<Sharpen> f(new Sharpen());
        f->OnAttachImageWindow();
        // A QPointer turns null when its object is destroyed, which lets the test tell a bar
        // waiting for deletion from one already deleted.
        QPointer<Orvex::Document::EvalProgressBar> bar = f->ProgressBar();
        ASSERT_TRUE(bar) << c.name;
        bar->show();
        // Both this and the next check must hold first; otherwise the stopped timer and the null
        // record below would prove nothing.
        ASSERT_TRUE(bar->TimerRunning()) << c.name;
        ASSERT_EQ(bar->Progress(), &f->progress()) << c.name;
        if (c.detachWindowFirst)
            f->OnDetachImageWindow();
        // This drops the only reference, as the filter was never given to a workspace, and so
        // destroys it.
        f = RefPtr<Sharpen>();
        ASSERT_TRUE(bar) << c.name << ": deletion is deferred";
        EXPECT_EQ(bar->Progress(), nullptr) << c.name;
        EXPECT_FALSE(bar->TimerRunning()) << c.name;
        // processEvents does not carry out deferred deletions by itself, so they are requested by
        // type. The bar's state has to be read before this, while it still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(bar) << c.name;
    }
}

} // namespace

#include "test_filters.moc"
